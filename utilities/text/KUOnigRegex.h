#pragma once

#include <QString>
#include <functional>
#include <memory>

// A compiled Oniguruma pattern over UTF-16 strings: every position it reports is a UTF-16 index.
// The pattern is compiled once, when the object is made; searching is safe from several threads.
class KUOnigRegex
{
public:
    enum Flavour {
        // Ruby syntax with the default options.
        RubyDefault,
        // Ruby syntax with (?@…) capture history on, and plain groups capturing alongside
        // named ones, as a grammar whose reductions walk the capture-history tree needs.
        RubyCaptureHistory,
        // Ruby syntax where "+" after a quantifier repeats the quantified part again instead of
        // making it possessive: "(x:)?+y" can still give back what the optional part took.
        RubyNestedRepeats,
    };

    struct Range
    {
        qsizetype location = -1;
        qsizetype length = 0;
        bool isValid() const { return location >= 0; }
    };

    KUOnigRegex(const QString& pattern, Flavour flavour = RubyDefault);
    ~KUOnigRegex();
    KUOnigRegex(const KUOnigRegex&) = delete;
    KUOnigRegex& operator=(const KUOnigRegex&) = delete;

    bool isValid() const;
    // The compiler's message when the pattern did not compile.
    QString errorText() const;

    // The first match at or after from; an invalid range when there is none.
    Range firstMatch(const QString& text, qsizetype from = 0) const;

    // A node of the capture-history tree: the group's name (empty for unnamed groups and the
    // whole match) and its range.
    struct CaptureNode
    {
        QString name;
        Range range;
        int level = 0;
    };
    // Finds the first match and calls visit on leaving each node of its capture-history tree
    // (children before their parent). Returns the range of the whole match, invalid when there
    // is none (visit is then not called). With wholeTextOnly, a match that does not span the
    // whole text counts as none.
    Range visitCaptureHistory(const QString& text, bool wholeTextOnly,
                              const std::function<void(const CaptureNode&)>& visit) const;

    // Every match replaced, left to right, by what replace makes of its text.
    QString replaceAllMatches(const QString& text, const std::function<QString(const QString&)>& replace) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
