/*
 * Runs Oniguruma patterns over QString text by working in UTF-8 and turning the byte offsets it
 * gets back into UTF-16 indices. The constructor leaves either a compiled regex or an error text
 * in Impl, and the search methods give an empty result, or the text unchanged, when there is no
 * regex. Each search builds its own Subject, which holds the bytes and the offset table, and its
 * own Region, which receives the match, so calls on one object share only what the constructor
 * stored.
 */
#include "utilities/text/KUOnigRegex.h"

// Oniguruma otherwise defines a macro UChar, which breaks Qt names such as QMetaType::UChar.
#define ONIG_ESCAPE_UCHAR_COLLISION
#include <oniguruma.h>

#include <mutex>
#include <vector>

namespace {

// Must run before the first onig_new; call_once makes later or concurrent constructors wait for,
// or skip, the one initialisation.
void initialiseOniguruma()
{
    static std::once_flag once;
    std::call_once(once, [] {
        OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
        onig_initialize(encodings, 1);
    });
}

// A subject in UTF-8 with the UTF-16 index of every byte offset.
struct Subject
{
    QByteArray bytes;
    // Has one entry more than there are bytes, so that a match ending at the end of the text can
    // be looked up. A continuation byte holds the index of the character after it: "é1" has the
    // bytes C3 A9 31 and the table 0, 1, 1, 2.
    std::vector<qsizetype> utf16Index;

    explicit Subject(const QString& text) : bytes(text.toUtf8())
    {
        utf16Index.resize(size_t(bytes.size()) + 1);
        qsizetype units = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            utf16Index[size_t(i)] = units;
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (isLead(i))
                units += byte >= 0xF0 ? 2 : 1; // four-byte sequences are surrogate pairs in UTF-16
        }
        utf16Index[size_t(bytes.size())] = units;
    }

    bool isLead(qsizetype i) const { return (static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80; }

    // The byte offset of the first character at or after a UTF-16 index.
    int byteOffset(qsizetype index) const
    {
        // Continuation bytes are passed over because their entry already belongs to the next
        // character; accepting one would start a search inside a character. An index between two
        // surrogates moves on to the character after the pair.
        for (qsizetype i = 0; i < bytes.size(); ++i)
            if (isLead(i) && utf16Index[size_t(i)] >= index)
                return int(i);
        return int(bytes.size());
    }

    // Both offsets must lie between 0 and bytes.size(). Oniguruma marks a group that took no part
    // in the match with -1, which must not be passed here.
    KUOnigRegex::Range range(int begin, int end) const
    {
        const qsizetype b = utf16Index[size_t(begin)];
        return {b, utf16Index[size_t(end)] - b};
    }

    const OnigUChar* start() const { return reinterpret_cast<const OnigUChar*>(bytes.constData()); }
    const OnigUChar* end() const { return start() + bytes.size(); }
};

struct Region
{
    OnigRegion* region = onig_region_new();
    // The 1 frees the OnigRegion itself as well as the arrays it owns.
    ~Region() { onig_region_free(region, 1); }
};

} // namespace

struct KUOnigRegex::Impl
{
    regex_t* regex = nullptr;
    // The compiled regex keeps a pointer to its syntax, so this copy has to live, at a fixed
    // address, as long as the regex does.
    OnigSyntaxType syntax;
    QString error;
    std::vector<QString> groupNames; // by group number
};

KUOnigRegex::KUOnigRegex(const QString& pattern, Flavour flavour) : d(std::make_unique<Impl>())
{
    initialiseOniguruma();
    // The flavours change a private copy; ONIG_SYNTAX_RUBY itself is shared by the whole process.
    onig_copy_syntax(&d->syntax, ONIG_SYNTAX_RUBY);
    OnigOptionType options = ONIG_OPTION_NONE;
    if (flavour == RubyCaptureHistory) {
        d->syntax.op2 |= ONIG_SYN_OP2_ATMARK_CAPTURE_HISTORY;
        options |= ONIG_OPTION_CAPTURE_GROUP;
    } else if (flavour == RubyNestedRepeats) {
        d->syntax.op2 &= ~(ONIG_SYN_OP2_PLUS_POSSESSIVE_REPEAT | ONIG_SYN_OP2_PLUS_POSSESSIVE_INTERVAL);
    }
    const QByteArray bytes = pattern.toUtf8();
    const auto* start = reinterpret_cast<const OnigUChar*>(bytes.constData());
    OnigErrorInfo info;
    const int result =
        onig_new(&d->regex, start, start + bytes.size(), options, ONIG_ENCODING_UTF8, &d->syntax, &info);
    if (result != ONIG_NORMAL) {
        OnigUChar message[ONIG_MAX_ERROR_MESSAGE_LEN];
        // The error details in info can point into the pattern bytes, so the message is made while
        // bytes still exists.
        onig_error_code_to_str(message, result, &info);
        d->error = QString::fromUtf8(reinterpret_cast<const char*>(message));
        // The null pointer is what marks the object invalid: the searches test it, and the
        // destructor then has nothing to free.
        d->regex = nullptr;
        return;
    }
    // Group 0, the whole match, takes the extra slot and keeps an empty name, as unnamed groups
    // do.
    d->groupNames.resize(size_t(onig_number_of_captures(d->regex)) + 1);
    onig_foreach_name(
        d->regex,
        [](const OnigUChar* name, const OnigUChar* nameEnd, int count, int* groups, regex_t*, void* arg) {
            auto& names = *static_cast<std::vector<QString>*>(arg);
            const QString text =
                QString::fromUtf8(reinterpret_cast<const char*>(name), qsizetype(nameEnd - name));
            // One name can belong to several groups. With "n" given to groups 2 and 3, both slots
            // receive "n".
            for (int i = 0; i < count; ++i)
                if (groups[i] >= 0 && size_t(groups[i]) < names.size())
                    names[size_t(groups[i])] = text;
            return 0;
        },
        &d->groupNames);
}

KUOnigRegex::~KUOnigRegex()
{
    if (d->regex)
        onig_free(d->regex);
}

bool KUOnigRegex::isValid() const
{
    return d->regex != nullptr;
}

QString KUOnigRegex::errorText() const
{
    return d->error;
}

KUOnigRegex::Range KUOnigRegex::firstMatch(const QString& text, qsizetype from) const
{
    // from may equal the text's size, since a pattern can match emptily at the very end.
    if (!d->regex || from < 0 || from > text.size())
        return {};
    const Subject subject(text);
    Region region;
    // The search starts at begin, but the subject still starts at its first byte, so lookbehind
    // and anchors see the text before from.
    const OnigUChar* begin = subject.start() + subject.byteOffset(from);
    const int found = onig_search(d->regex, subject.start(), subject.end(), begin, subject.end(), region.region,
                                  ONIG_OPTION_NONE);
    // A mismatch and a search error are both negative, and both count as no match.
    if (found < 0)
        return {};
    return subject.range(region.region->beg[0], region.region->end[0]);
}

KUOnigRegex::Range KUOnigRegex::visitCaptureHistory(const QString& text, bool wholeTextOnly,
                                                    const std::function<void(const CaptureNode&)>& visit) const
{
    if (!d->regex)
        return {};
    const Subject subject(text);
    Region region;
    const int found = onig_search(d->regex, subject.start(), subject.end(), subject.start(), subject.end(),
                                  region.region, ONIG_OPTION_NONE);
    if (found < 0)
        return {};
    const Range whole = subject.range(region.region->beg[0], region.region->end[0]);
    // The search is not anchored and is not repeated for a longer match: only the first match
    // found is measured. Equal length implies that it starts at 0.
    if (wholeTextOnly && whole.length != text.size())
        return {};

    // Oniguruma takes a plain function pointer, so the callback cannot capture anything; these
    // references travel through its void* argument and are used only during the traversal.
    struct Walk
    {
        const Subject& subject;
        const std::vector<QString>& names;
        const std::function<void(const CaptureNode&)>& visit;
    } walk{subject, d->groupNames, visit};
    onig_capture_tree_traverse(
        region.region, ONIG_TRAVERSE_CALLBACK_AT_LAST,
        [](int group, int begin, int end, int level, int, void* arg) {
            auto& w = *static_cast<Walk*>(arg);
            CaptureNode node;
            if (group >= 0 && size_t(group) < w.names.size())
                node.name = w.names[size_t(group)];
            node.range = w.subject.range(begin, end);
            node.level = level;
            w.visit(node);
            return 0;
        },
        &walk);
    return whole;
}

QString KUOnigRegex::replaceAllMatches(const QString& text,
                                       const std::function<QString(const QString&)>& replace) const
{
    if (!d->regex)
        return text;
    const Subject subject(text);
    Region region;
    QString result;
    int position = 0;
    // position is a UTF-8 byte offset for the search, while copied is the UTF-16 index up to which
    // text has gone into the result; the two must not be mixed.
    qsizetype copied = 0;
    // The end offset is included so that an empty match after the last character is replaced too.
    while (position <= subject.bytes.size()) {
        const int found = onig_search(d->regex, subject.start(), subject.end(), subject.start() + position,
                                      subject.end(), region.region, ONIG_OPTION_NONE);
        if (found < 0)
            break;
        const Range match = subject.range(region.region->beg[0], region.region->end[0]);
        result += QStringView(text).mid(copied, match.location - copied);
        result += replace(text.mid(match.location, match.length));
        copied = match.location + match.length;
        // The next search begins right at the end of this match, so an empty match there counts as
        // well: "x*" replaced by "-" turns "xa" into "--a-".
        position = region.region->end[0];
        if (region.region->end[0] == region.region->beg[0]) {
            // An empty match: step over one character so that the search moves on.
            if (position >= subject.bytes.size())
                break;
            int next = position + 1;
            while (next < subject.bytes.size() && !subject.isLead(next))
                ++next;
            position = next;
        }
    }
    // The characters after the last match, or the whole text when nothing matched.
    result += QStringView(text).mid(copied);
    return result;
}
