#pragma once

#include "model/KXModelForward.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>

class KXVideoVersion;
class KXVideoClip;

// The line forms shared by every writer of FCP X XML (render outputs, versions in both layouts),
// so that the writers of the one format cannot drift apart: the line with its tabs and attributes
// in order, the escaping, the note, keyword, marker and rating lines, the metadata block and the
// one pass over the template's placeholders.
namespace KXFCPXXMLLines {

// What a clip's annotations carry (the options of the exports).
struct KXFCPXAnnotations
{
    bool basicKeywords = true;
    bool singleFrame = true;
    bool multiFrame = true;
    bool markRejected = true;
};

// XML-escaped, without the characters XML 1.0 cannot carry.
QString escaped(const QString& text);

// One line of the document written in place: its indent and opening, attributes, its end.
class KXFCPXLine
{
public:
    KXFCPXLine(QString& text, int tabs, QLatin1StringView opening) : mText(text)
    {
        mText.append(QLatin1StringView("\t\t\t\t\t\t\t\t", std::min(tabs, 8)));
        mText.append(opening);
    }
    // value: escaped text (QStringView or QLatin1StringView).
    template <typename Text> KXFCPXLine& attr(const char* name, Text value)
    {
        mText.append(QLatin1Char(' '));
        mText.append(QLatin1StringView(name));
        mText.append(QLatin1StringView("=\""));
        mText.append(value);
        mText.append(QLatin1Char('"'));
        return *this;
    }
    // "r" and the resource number.
    KXFCPXLine& id(const char* name, qint64 number)
    {
        mText.append(QLatin1Char(' '));
        mText.append(QLatin1StringView(name));
        mText.append(QLatin1StringView("=\"r"));
        mText.append(QString::number(number));
        mText.append(QLatin1Char('"'));
        return *this;
    }
    void end(QLatin1StringView closing)
    {
        mText.append(closing);
        mText.append(QLatin1Char('\n'));
    }

private:
    QString& mText;
};

// A line without attributes: its indent, its text and the line feed.
void appendLine(QString& text, int tabs, QLatin1StringView line);
// The note element on one line (note: escaped).
void appendNote(QString& text, int tabs, const QString& note);
// The caption, then the clip comment after ": " when both are there; escaped.
QString noteText(const KXVideoVersion& version, const KXVideoClip& clip);
// Scene, then "shot - take" (or the one present).
QString shotText(const KXVideoClip& clip);
// ASA, colour space, look, white point (without blanks) and colour label, those present.
QStringList basicKeywordValues(const KXVideoClip& clip);
// The In-Out keyword (when either point is set), the basic keyword range, the markers of short
// cue points, the keyword ranges of long ones, the favorite and the reject rating.
void appendAnnotations(QString& text, int tabs, const KXVideoVersion& version, const KXVideoClip& clip, const QString& start,
                       const QString& duration, const KXFCPXAnnotations& annotations);
// The metadata block: reel, scene, camera and shot, escaped.
void appendMetadata(QString& text, int tabs, const KXVideoClip& clip);

// The template with its four placeholders filled in one pass over the template, so that no value
// is searched again (a folder named like a placeholder stays as it is). The resources and the
// clips are written straight into the document where their placeholder stands (a placeholder
// met again gets a copy of what was written the first time). binName and binUID go in as given.
QString fillTemplate(const QString& text, const QString& binName, const QString& binUID,
                     const std::function<void(QString&)>& writeResources, const std::function<void(QString&)>& writeClips,
                     qsizetype expectedSize);
// A template of the jobs library's resources by name ("fcpxxmlexport_template_v2"), UTF-8; a
// null string when it cannot be read.
QString templateText(const QString& name);

} // namespace KXFCPXXMLLines
