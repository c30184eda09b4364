/*
 * Turns the text of a predicate format and its argument list into a tree of predicate and
 * expression objects. A lexer cuts the text into tokens on demand, and a recursive descent parser
 * that holds one token of lookahead builds the tree bottom-up, with one method for each level of
 * precedence: OR, AND, NOT, then a single comparison and its operands. Conversions such as %@ and
 * %K take their arguments from left to right during the parse, so the order in which operands are
 * read matters. Errors travel as a thrown ParseFailure, which the public entry point at the end
 * turns into a null result and a filled-in error.
 */
#include "platform/store/predicates/KPPredicate.h"
#include "platform/store/predicates/KPPredicateSyntax.h"

#include "platform/core/KPFormat.h"
#include "platform/core/KPValue.h"

#include <QDateTime>

namespace {

// Nesting beyond this depth is refused: rules come from library files and must not exhaust the
// stack.
constexpr int MaximumDepth = 200;

// An EscapedIdentifier is a key written with a leading "#". It is kept apart from Identifier so
// that it never matches a keyword or a function name.
enum class TokenType { End, Identifier, EscapedIdentifier, Number, String, Variable, Placeholder, Symbol };

struct Token
{
    TokenType type = TokenType::End;
    QString text;  // identifier, symbol, string contents, placeholder conversion
    // Set for Number tokens: a qlonglong if the value fits, else a qulonglong, else a double.
    QVariant number;
    // Index of the token's first character, counted from 0 in QChars. Error messages report it.
    qsizetype position = 0;
};

// Thrown by the lexer and the parser alike. The expected text is phrased to follow the word
// "expected" in the final message.
struct ParseFailure
{
    qsizetype position;
    QString expected;
};

bool isIdentifierStart(QChar c)
{
    // Accepting "@" makes a key such as @count lex as one identifier.
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('@');
}

bool isIdentifierPart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('@');
}

// Splits the text into tokens, one for each call of next(). It keeps a reference to the text, so
// the string must outlive the lexer.
class Lexer
{
public:
    explicit Lexer(const QString& text) : mText(text) {}

    Token next()
    {
        skipSpace();
        Token t;
        t.position = mPos;
        // At the end of the text the default type End is returned, and repeated calls return it
        // again.
        if (mPos >= mText.size())
            return t;
        const QChar c = mText[mPos];
        if (isIdentifierStart(c)) {
            t.type = TokenType::Identifier;
            t.text = identifier();
            return t;
        }
        if (c == QLatin1Char('#')) {
            // Steps over "#" so that the token's text is the bare key; its position still points
            // at the "#".
            ++mPos;
            if (mPos >= mText.size() || !isIdentifierStart(mText[mPos]))
                throw ParseFailure{mPos, QStringLiteral("a key after \"#\"")};
            t.type = TokenType::EscapedIdentifier;
            t.text = identifier();
            return t;
        }
        if (c == QLatin1Char('$')) {
            // The "$" is dropped here, so variable names are stored without it; the printer puts
            // it back.
            ++mPos;
            if (mPos >= mText.size() || !isIdentifierStart(mText[mPos]))
                throw ParseFailure{mPos, QStringLiteral("a variable name after \"$\"")};
            t.type = TokenType::Variable;
            t.text = identifier();
            return t;
        }
        // A leading dot starts a number only when a digit follows, as in ".5". Otherwise the dot
        // is left to the symbol table, where it separates keys.
        if (c.isDigit() || (c == QLatin1Char('.') && mPos + 1 < mText.size() && mText[mPos + 1].isDigit())) {
            t.type = TokenType::Number;
            t.number = number();
            return t;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            t.type = TokenType::String;
            t.text = string(c);
            return t;
        }
        if (c == QLatin1Char('%')) {
            t.type = TokenType::Placeholder;
            t.text = placeholder();
            return t;
        }
        // The first match wins, so the two-character symbols must stand before their one-character
        // beginnings. With "<" ahead of "<=", the text "a <= 1" would give "<" and then a stray
        // "=".
        static const char* const symbols[] = {"==", "!=", "<>", "<=", ">=", "=<", "=>", "&&", "||", "=", "<", ">",
                                              "!",  "(",  ")",  "{",  "}",  "[",  "]",  ",",  ".",  "-", ":"};
        for (const char* s : symbols) {
            const QLatin1StringView sym(s);
            if (QStringView(mText).mid(mPos).startsWith(sym)) {
                mPos += sym.size();
                t.type = TokenType::Symbol;
                t.text = sym.toString();
                return t;
            }
        }
        throw ParseFailure{mPos, QStringLiteral("an expression, an operator or a parenthesis")};
    }

    qsizetype position() const { return mPos; }

private:
    void skipSpace()
    {
        while (mPos < mText.size() && mText[mPos].isSpace())
            ++mPos;
    }

    QString identifier()
    {
        const qsizetype start = mPos;
        ++mPos;
        while (mPos < mText.size() && isIdentifierPart(mText[mPos]))
            ++mPos;
        return mText.mid(start, mPos - start);
    }

    QVariant number()
    {
        const qsizetype start = mPos;
        if (mText[mPos] == QLatin1Char('0') && mPos + 1 < mText.size()) {
            const QChar base = mText[mPos + 1].toLower();
            // A radix of 0 means no known prefix, and "0" is then read as an ordinary decimal
            // number.
            const int radix = base == QLatin1Char('x') ? 16 : base == QLatin1Char('o') ? 8 : base == QLatin1Char('b') ? 2 : 0;
            if (radix) {
                mPos += 2;
                const qsizetype digits = mPos;
                // Takes letters and digits alike, so a bad digit makes the whole literal fail
                // instead of splitting it: "0x1G" is an error at the "0", not 1 followed by a key
                // G.
                while (mPos < mText.size() && mText[mPos].isLetterOrNumber())
                    ++mPos;
                bool ok = false;
                const qulonglong v = QStringView(mText).mid(digits, mPos - digits).toULongLong(&ok, radix);
                if (!ok)
                    throw ParseFailure{start, QStringLiteral("a number")};
                // Signed is preferred whenever the value fits, the same rule as for decimal
                // numbers, so "0x10" and "16" both become the qlonglong 16.
                return v <= qulonglong(std::numeric_limits<qlonglong>::max()) ? QVariant(qlonglong(v)) : QVariant(v);
            }
        }
        bool real = false;
        while (mPos < mText.size() && mText[mPos].isDigit())
            ++mPos;
        // The dot belongs to the number only if a digit follows it. "1.5" is one number, while in
        // "1.x" the number ends after the 1.
        if (mPos < mText.size() && mText[mPos] == QLatin1Char('.') && mPos + 1 < mText.size() && mText[mPos + 1].isDigit()) {
            real = true;
            ++mPos;
            while (mPos < mText.size() && mText[mPos].isDigit())
                ++mPos;
        }
        if (mPos < mText.size() && mText[mPos].toLower() == QLatin1Char('e')) {
            // Looks ahead with a separate index, because the "e" is an exponent only if digits
            // follow an optional sign. For "2e+3" the position moves on and the value is 2000.0;
            // for "2em" it stays, and "em" becomes the next token.
            qsizetype p = mPos + 1;
            if (p < mText.size() && (mText[p] == QLatin1Char('+') || mText[p] == QLatin1Char('-')))
                ++p;
            if (p < mText.size() && mText[p].isDigit()) {
                real = true;
                mPos = p;
                while (mPos < mText.size() && mText[mPos].isDigit())
                    ++mPos;
            }
        }
        const QStringView digits = QStringView(mText).mid(start, mPos - start);
        bool ok = false;
        // Whole numbers try signed, then unsigned, then double. 9223372036854775807 stays signed,
        // 9223372036854775808 becomes unsigned, and 18446744073709551616 fits neither and falls
        // through to the double below.
        if (!real) {
            const qlonglong v = digits.toLongLong(&ok);
            if (ok)
                return v;
            const qulonglong u = digits.toULongLong(&ok);
            if (ok)
                return u;
        }
        const double d = digits.toDouble(&ok);
        if (!ok)
            throw ParseFailure{start, QStringLiteral("a number")};
        return d;
    }

    // Reads a literal that ends at the same kind of quote that opened it, so the other kind can
    // stand inside without an escape. Running out of text, even right after a backslash, is
    // reported at the opening quote.
    QString string(QChar quote)
    {
        const qsizetype start = mPos;
        ++mPos;
        QString out;
        while (mPos < mText.size()) {
            QChar c = mText[mPos++];
            if (c == quote)
                return out;
            if (c != QLatin1Char('\\')) {
                out += c;
                continue;
            }
            if (mPos >= mText.size())
                break;
            c = mText[mPos++];
            switch (c.unicode()) {
            case 'n': out += QLatin1Char('\n'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'r': out += QLatin1Char('\r'); break;
            case '0': out += QChar(0); break;
            case 'u': {
                bool ok = false;
                const uint code = QStringView(mText).mid(mPos, 4).toUInt(&ok, 16);
                // Near the end of the text mid() returns fewer than four characters, which might
                // still parse as a number, so the length is checked as well.
                if (!ok || mPos + 4 > mText.size())
                    throw ParseFailure{mPos, QStringLiteral("four hexadecimal digits after \"\\u\"")};
                // One escape gives one UTF-16 code unit; a character beyond U+FFFF takes two
                // escapes, one for each surrogate.
                out += QChar(char16_t(code));
                mPos += 4;
                break;
            }
            default: out += c; break;
            }
        }
        throw ParseFailure{start, QStringLiteral("a closing quote")};
    }

    QString placeholder()
    {
        const qsizetype start = mPos;
        ++mPos;
        QString modifiers;
        // Length modifiers are accepted but not passed on, since the arguments are QVariants that
        // carry their own type: "%lld" and "%d" both give the conversion "d".
        while (mPos < mText.size() && QStringView(u"lqhzjt").contains(mText[mPos]))
            modifiers += mText[mPos++];
        if (mPos >= mText.size() || !QStringView(u"@KdiuxXofeEgGcs%").contains(mText[mPos]))
            throw ParseFailure{start, QStringLiteral("a conversion such as %@, %K or %d")};
        return QString(mText[mPos++]);
    }

    const QString& mText;
    qsizetype mPos = 0;
};

// Keywords match in any letter case. Only a plain Identifier can match, so "#and" is a key even
// where AND would be an operator.
bool isKeyword(const Token& t, const char* word)
{
    return t.type == TokenType::Identifier && t.text.compare(QLatin1StringView(word), Qt::CaseInsensitive) == 0;
}

bool isSymbol(const Token& t, const char* s)
{
    return t.type == TokenType::Symbol && t.text == QLatin1StringView(s);
}

// Each parsing method starts with mToken on the first token of its construct and leaves it on the
// first token after it. Since advance() overwrites mToken, anything still needed from a token must
// be copied beforehand.
class Parser
{
public:
    Parser(const QString& format, const QVariantList& arguments) : mLexer(format), mArguments(arguments)
    {
        // Loads the first token, which every parsing method relies on. A bad first character
        // therefore already throws from the constructor.
        mToken = mLexer.next();
    }

    KPPredicateRef parse()
    {
        KPPredicateRef p = orPredicate();
        // Without this check, text after a complete predicate would be dropped silently. "a == 1
        // b" fails at position 7, the "b".
        if (mToken.type != TokenType::End)
            fail(QStringLiteral("\"AND\", \"OR\" or the end of the text"));
        return p;
    }

private:
    [[noreturn]] void fail(const QString& expected) const { throw ParseFailure{mToken.position, expected}; }

    void advance() { mToken = mLexer.next(); }

    void expectSymbol(const char* s)
    {
        if (!isSymbol(mToken, s))
            fail(QStringLiteral("\"%1\"").arg(QLatin1StringView(s)));
        advance();
    }

    // Counts nesting for as long as it is in scope. It sits in the methods through which the
    // recursion passes: orPredicate, expression and each NOT. A new recursive path needs one too,
    // or it escapes the limit.
    struct DepthGuard
    {
        DepthGuard(Parser& p) : parser(p)
        {
            // The limit covers predicates and expressions together. "a == 1" inside n parentheses
            // reaches depth n + 2: one for the outermost orPredicate, one for each parenthesis,
            // one for the operand. So 198 pairs are the most that pass. When this throws, the
            // destructor does not run and the count stays raised, which has no effect because the
            // failure ends the whole parse.
            if (++parser.mDepth > MaximumDepth)
                parser.fail(QStringLiteral("less deeply nested predicates"));
        }
        ~DepthGuard() { --parser.mDepth; }
        Parser& parser;
    };

    KPPredicateRef orPredicate()
    {
        DepthGuard guard(*this);
        // Collects the terms of one level into a flat list, so "a OR b OR c" gives one compound
        // with three members. AND is handled one level down and so binds tighter: "a OR b AND c"
        // reads as a OR (b AND c).
        QList<KPPredicateRef> terms{andPredicate()};
        while (isKeyword(mToken, "OR") || isSymbol(mToken, "||")) {
            advance();
            terms.append(andPredicate());
        }
        // A single term is returned as it is, without a compound around it.
        return terms.size() == 1 ? terms.first() : KPCompoundPredicate::orPredicateWithSubpredicates(terms);
    }

    KPPredicateRef andPredicate()
    {
        QList<KPPredicateRef> terms{notPredicate()};
        while (isKeyword(mToken, "AND") || isSymbol(mToken, "&&")) {
            advance();
            terms.append(notPredicate());
        }
        return terms.size() == 1 ? terms.first() : KPCompoundPredicate::andPredicateWithSubpredicates(terms);
    }

    KPPredicateRef notPredicate()
    {
        if (isKeyword(mToken, "NOT") || isSymbol(mToken, "!")) {
            // NOT recurses without going through orPredicate, so a long row of NOTs needs its own
            // guard.
            DepthGuard guard(*this);
            advance();
            // The operand is another notPredicate and not an andPredicate, so "NOT a == 1 AND b ==
            // 2" negates just the first comparison.
            return KPCompoundPredicate::notPredicateWithSubpredicate(notPredicate());
        }
        return primaryPredicate();
    }

    KPPredicateRef primaryPredicate()
    {
        if (isSymbol(mToken, "(")) {
            advance();
            // Starting again at the lowest precedence lets a group hold a whole OR. "(a == 1 OR b
            // == 2) AND c == 3" becomes an AND whose first member is the OR.
            KPPredicateRef p = orPredicate();
            expectSymbol(")");
            return p;
        }
        if (isKeyword(mToken, "TRUEPREDICATE")) {
            advance();
            return KPPredicate::predicateWithValue(true);
        }
        if (isKeyword(mToken, "FALSEPREDICATE")) {
            advance();
            return KPPredicate::predicateWithValue(false);
        }
        return comparison();
    }

    KPPredicateRef comparison()
    {
        auto modifier = KPComparisonPredicateModifier::Direct;
        bool none = false;
        if (isKeyword(mToken, "ANY") || isKeyword(mToken, "SOME")) {
            modifier = KPComparisonPredicateModifier::Any;
            advance();
        } else if (isKeyword(mToken, "ALL")) {
            modifier = KPComparisonPredicateModifier::All;
            advance();
        } else if (isKeyword(mToken, "NONE")) {
            modifier = KPComparisonPredicateModifier::Any;
            // NONE has no modifier of its own: it is stored as the negation of an ANY comparison.
            none = true;
            advance();
        }
        const KPExpressionRef left = expression();
        KPPredicateOperatorType type;
        bool negate = false;
        if (!comparisonOperator(type, negate))
            fail(QStringLiteral("a comparison operator"));
        // Options stand between the operator and the right operand, as in "name CONTAINS[cd] $x",
        // so they must be read at this point.
        const unsigned options = comparisonOptions(type);
        const KPExpressionRef right = expression();
        KPPredicateRef p = KPComparisonPredicate::create(left, right, modifier, type, options);
        if (negate)
            p = KPCompoundPredicate::notPredicateWithSubpredicate(p);
        // The negation from an infix NOT is applied first and that of NONE around it, so a text
        // with both gets two nested NOT predicates.
        return none ? KPCompoundPredicate::notPredicateWithSubpredicate(p) : p;
    }

    // Consumes the operator and returns true, or returns false without consuming anything and with
    // type unset, which the caller must treat as a failure. Once a NOT has been consumed, a
    // missing operator word throws instead.
    bool comparisonOperator(KPPredicateOperatorType& type, bool& negate)
    {
        struct Symbolic
        {
            const char* text;
            KPPredicateOperatorType type;
        };
        static const Symbolic symbolic[] = {
            {"==", KPPredicateOperatorType::EqualTo},
            {"=", KPPredicateOperatorType::EqualTo},
            {"!=", KPPredicateOperatorType::NotEqualTo},
            {"<>", KPPredicateOperatorType::NotEqualTo},
            {"<", KPPredicateOperatorType::LessThan},
            {"<=", KPPredicateOperatorType::LessThanOrEqualTo},
            {"=<", KPPredicateOperatorType::LessThanOrEqualTo},
            {">", KPPredicateOperatorType::GreaterThan},
            {">=", KPPredicateOperatorType::GreaterThanOrEqualTo},
            {"=>", KPPredicateOperatorType::GreaterThanOrEqualTo},
        };
        for (const auto& s : symbolic) {
            if (isSymbol(mToken, s.text)) {
                type = s.type;
                advance();
                return true;
            }
        }
        // The check comes after the symbols, so an infix NOT goes with the word operators alone:
        // "a NOT == b" is refused.
        if (isKeyword(mToken, "NOT")) {
            // "a NOT IN b", "a NOT CONTAINS b", ...: the negation of the comparison.
            negate = true;
            advance();
        }
        static const Symbolic words[] = {
            {"MATCHES", KPPredicateOperatorType::Matches},       {"LIKE", KPPredicateOperatorType::Like},
            {"BEGINSWITH", KPPredicateOperatorType::BeginsWith}, {"ENDSWITH", KPPredicateOperatorType::EndsWith},
            {"IN", KPPredicateOperatorType::In},                 {"CONTAINS", KPPredicateOperatorType::Contains},
            {"BETWEEN", KPPredicateOperatorType::Between},
        };
        for (const auto& w : words) {
            if (isKeyword(mToken, w.text)) {
                type = w.type;
                advance();
                return true;
            }
        }
        if (negate)
            fail(QStringLiteral("an operator such as IN or CONTAINS after \"NOT\""));
        return false;
    }

    unsigned comparisonOptions(KPPredicateOperatorType)
    {
        if (!isSymbol(mToken, "["))
            return 0;
        advance();
        unsigned options = 0;
        // The letters arrive as one identifier token, "cd" in "[cd]". Empty brackets are therefore
        // an error. Letter case, order and repeats make no difference, because each letter sets a
        // bit.
        if (mToken.type != TokenType::Identifier)
            fail(QStringLiteral("options c, d or n"));
        for (QChar c : mToken.text) {
            switch (c.toLower().unicode()) {
            case 'c': options |= KPCaseInsensitivePredicateOption; break;
            case 'd': options |= KPDiacriticInsensitivePredicateOption; break;
            case 'n': options |= KPNormalizedPredicateOption; break;
            case 'l': break; // locale-sensitive comparison: the comparisons here do not depend on a locale
            default: fail(QStringLiteral("options c, d or n"));
            }
        }
        advance();
        expectSymbol("]");
        return options;
    }

    // Hands out the arguments in the order in which conversions are parsed. Too few arguments is a
    // parse failure at the conversion that found none left.
    QVariant takeArgument(const Token& at)
    {
        if (mNextArgument >= mArguments.size())
            throw ParseFailure{at.position, QStringLiteral("an argument for each conversion")};
        return mArguments[mNextArgument++];
    }

    KPExpressionRef expression()
    {
        DepthGuard guard(*this);
        KPExpressionRef e = primaryExpression();
        // Handles keys that follow something other than a plain key path, such as "$x.name" or
        // "SELF.name": the parsed expression becomes the operand and the keys after it the path.
        // Plain paths have already taken their dots in primaryExpression.
        while (isSymbol(mToken, ".")) {
            advance();
            e = KPExpression::expressionForKeyPath(e, keyPathAfterDot());
        }
        return e;
    }

    // A dotted key path, starting at the current token (a key, or a %K).
    QString keyPathAfterDot()
    {
        // The path is joined back into one dotted string with any "#" removed, so "a.#b.c" is
        // stored as "a.b.c".
        QString path = keyComponent();
        while (isSymbol(mToken, ".")) {
            advance();
            path += QLatin1Char('.') + keyComponent();
        }
        return path;
    }

    QString keyComponent()
    {
        // A reserved word is refused as a key unless it is written with "#".
        if (mToken.type == TokenType::EscapedIdentifier ||
            (mToken.type == TokenType::Identifier && !kpIsPredicateReservedWord(mToken.text))) {
            const QString key = mToken.text;
            advance();
            return key;
        }
        if (mToken.type == TokenType::Placeholder && mToken.text == QLatin1String("K")) {
            // The argument must be checked before advance(), because the reference passed on is to
            // mToken itself and its position is needed for the error.
            const QString key = keyArgument(mToken);
            advance();
            return key;
        }
        fail(QStringLiteral("a key"));
    }

    QString keyArgument(const Token& at)
    {
        // A substituted key must be a key path and nothing else: its text never becomes syntax.
        const QVariant value = takeArgument(at);
        // Other types are not converted to text; they yield an empty path, which is refused.
        const QString path = value.typeId() == QMetaType::QString ? value.toString() : QString();
        bool valid = !path.isEmpty();
        // Every part must read as an identifier. "a.b" passes; "a..b" fails on the empty middle
        // part and "a == b" on its spaces. The emptiness test comes first so that key[0] is not
        // read from an empty part.
        for (const QStringView key : QStringView(path).split(QLatin1Char('.'))) {
            valid = valid && !key.isEmpty() && isIdentifierStart(key[0]);
            for (const QChar c : key)
                valid = valid && isIdentifierPart(c);
        }
        if (!valid)
            throw ParseFailure{at.position, QStringLiteral("a key path string as the argument of %K")};
        return path;
    }

    KPExpressionRef primaryExpression()
    {
        // A copy, because the branches below call advance() and still need this token's text and
        // position, as do the methods it is passed to.
        const Token t = mToken;
        switch (t.type) {
        case TokenType::End:
            fail(QStringLiteral("an expression"));
        case TokenType::Number:
            advance();
            return KPExpression::expressionForConstantValue(t.number);
        case TokenType::String:
            advance();
            return KPExpression::expressionForConstantValue(t.text);
        case TokenType::Variable:
            advance();
            return KPExpression::expressionForVariable(t.text);
        case TokenType::EscapedIdentifier:
            // No advance() here: keyPathAfterDot reads the current token as its first key.
            return KPExpression::expressionForKeyPath(keyPathAfterDot());
        case TokenType::Placeholder:
            return placeholderExpression(t);
        case TokenType::Symbol:
            if (isSymbol(t, "{"))
                return aggregate();
            if (isSymbol(t, "(")) {
                advance();
                KPExpressionRef e = expression();
                expectSymbol(")");
                return e;
            }
            if (isSymbol(t, "-")) {
                advance();
                // The minus sign is part of a numeric literal, not an operator, so "-5" is
                // accepted and "-a" is refused.
                if (mToken.type != TokenType::Number)
                    fail(QStringLiteral("a number after \"-\""));
                const QVariant n = mToken.number;
                advance();
                // Literals are lexed without a sign, so a qlonglong here is zero or more and
                // negating it cannot overflow.
                if (n.typeId() == QMetaType::LongLong)
                    return KPExpression::expressionForConstantValue(-n.toLongLong());
                // The smallest qlonglong has no positive counterpart. Its digits arrive as the
                // unsigned 9223372036854775808, and without this case the value would turn into a
                // double. Larger unsigned values do become doubles.
                if (n.typeId() == QMetaType::ULongLong && n.toULongLong() == 9223372036854775808ULL)
                    return KPExpression::expressionForConstantValue(std::numeric_limits<qlonglong>::min());
                return KPExpression::expressionForConstantValue(-n.toDouble());
            }
            fail(QStringLiteral("an expression"));
        case TokenType::Identifier:
            break;
        }
        // The literal words and the special forms come before the reserved word check, which
        // refuses what is left, such as an operator where an operand belongs.
        if (isKeyword(t, "nil") || isKeyword(t, "NULL")) {
            advance();
            return KPExpression::expressionForConstantValue(QVariant());
        }
        if (isKeyword(t, "YES") || isKeyword(t, "TRUE")) {
            advance();
            return KPExpression::expressionForConstantValue(true);
        }
        if (isKeyword(t, "NO") || isKeyword(t, "FALSE")) {
            advance();
            return KPExpression::expressionForConstantValue(false);
        }
        if (isKeyword(t, "SELF")) {
            advance();
            return KPExpression::expressionForEvaluatedObject();
        }
        if (isKeyword(t, "SUBQUERY"))
            return subquery();
        if (isKeyword(t, "CAST"))
            return cast();
        if (kpIsPredicateReservedWord(t.text))
            fail(QStringLiteral("an expression"));
        advance();
        // Only the token after the name tells a function call from a key, so the name is consumed
        // first and passed on as the copy t.
        if (isSymbol(mToken, "(") || isSymbol(mToken, ":"))
            return function(t);
        QString path = t.text;
        while (isSymbol(mToken, ".")) {
            advance();
            path += QLatin1Char('.') + keyComponent();
        }
        return KPExpression::expressionForKeyPath(path);
    }

    KPExpressionRef placeholderExpression(const Token& t)
    {
        const QChar c = t.text.at(0);
        // %K is left unconsumed for keyPathAfterDot, which takes its argument and any keys that
        // follow, so "%K.name" works.
        if (c == QLatin1Char('K'))
            return KPExpression::expressionForKeyPath(keyPathAfterDot());
        advance();
        if (c == QLatin1Char('%'))
            throw ParseFailure{t.position, QStringLiteral("an expression (\"%%\" is not one)")};
        const QVariant value = takeArgument(t);
        // The argument becomes a constant whatever its text, so a string such as "a OR b" is a
        // value to compare with and is not parsed.
        if (c == QLatin1Char('@'))
            return KPExpression::expressionForConstantValue(value);
        if (QStringView(u"diouxXc").contains(c)) {
            // Unsigned arguments stay unsigned even under %d, so values above the signed range
            // keep their magnitude.
            if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::UInt ||
                value.typeId() == QMetaType::ULong)
                return KPExpression::expressionForConstantValue(value.toULongLong());
            return KPExpression::expressionForConstantValue(value.toLongLong());
        }
        if (c == QLatin1Char('s'))
            return KPExpression::expressionForConstantValue(value.toString());
        return KPExpression::expressionForConstantValue(value.toDouble());
    }

    // Reads comma-separated expressions up to and including the closing symbol; the caller has
    // already consumed the opening one. An empty list is allowed, but after a comma another
    // expression must follow, so "{1, 2,}" fails at the brace.
    QList<KPExpressionRef> expressionList(const char* close)
    {
        QList<KPExpressionRef> members;
        if (isSymbol(mToken, close)) {
            advance();
            return members;
        }
        for (;;) {
            members.append(expression());
            if (isSymbol(mToken, close)) {
                advance();
                return members;
            }
            if (!isSymbol(mToken, ","))
                fail(QStringLiteral("\",\" or \"%1\"").arg(QLatin1StringView(close)));
            advance();
        }
    }

    KPExpressionRef aggregate()
    {
        advance();
        return KPExpression::expressionForAggregate(expressionList("}"));
    }

    KPExpressionRef subquery()
    {
        advance();
        expectSymbol("(");
        const KPExpressionRef collection = expression();
        expectSymbol(",");
        if (mToken.type != TokenType::Variable)
            fail(QStringLiteral("a $variable"));
        const QString variable = mToken.text;
        advance();
        expectSymbol(",");
        // The body is a full predicate parsed by this same parser, so it shares the nesting count
        // and the argument order with the text around it.
        const KPPredicateRef predicate = orPredicate();
        expectSymbol(")");
        return KPExpression::expressionForSubquery(collection, variable, predicate);
    }

    // The conversion takes place while parsing: the result is an ordinary constant and no trace of
    // CAST stays in the tree. This is why the operand must be a constant and a key path is
    // refused. Failures about the value are reported at the word CAST.
    KPExpressionRef cast()
    {
        const qsizetype at = mToken.position;
        advance();
        expectSymbol("(");
        const KPExpressionRef value = expression();
        expectSymbol(",");
        if (mToken.type != TokenType::String)
            fail(QStringLiteral("a type name string"));
        const QString typeName = mToken.text;
        advance();
        expectSymbol(")");
        if (!value->isConstant() || value->expressionType() != KPExpressionType::ConstantValue)
            throw ParseFailure{at, QStringLiteral("a constant in CAST")};
        const QVariant v = value->constantValue();
        if (typeName == QLatin1String("NSDate")) {
            // The number counts seconds from the reference date, so CAST(0, "NSDate") is the
            // reference date itself.
            if (!kpIsNumber(v))
                throw ParseFailure{at, QStringLiteral("a number of seconds in CAST to NSDate")};
            return KPExpression::expressionForConstantValue(kpDateFromReferenceInterval(v.toDouble()));
        }
        if (typeName == QLatin1String("NSNumber")) {
            bool ok = false;
            const double d = v.toString().toDouble(&ok);
            // Numbers keep their type and value. The text conversion serves other constants,
            // including the "nan" and "inf" that the printer writes for doubles without a literal
            // form.
            if (kpIsNumber(v))
                return KPExpression::expressionForConstantValue(v);
            if (!ok)
                throw ParseFailure{at, QStringLiteral("a number text in CAST to NSNumber")};
            return KPExpression::expressionForConstantValue(d);
        }
        if (typeName == QLatin1String("NSString"))
            return KPExpression::expressionForConstantValue(kpDescription(v));
        throw ParseFailure{at, QStringLiteral("\"NSDate\", \"NSNumber\" or \"NSString\" in CAST")};
    }

    KPExpressionRef function(const Token& name)
    {
        // An optional colon between the name and the parenthesis is skipped.
        if (isSymbol(mToken, ":"))
            advance();
        if (!kpIsPredicateFunction(name.text))
            throw ParseFailure{name.position, QStringLiteral("a known function")};
        expectSymbol("(");
        const QList<KPExpressionRef> args = expressionList(")");
        // Checked only after the list has been read, since the count is not known earlier. The
        // error points at the function name, not at the closing parenthesis.
        if (args.size() != kpPredicateFunctionArity(name.text))
            throw ParseFailure{name.position, QStringLiteral("%1 argument(s) for %2")
                                                  .arg(kpPredicateFunctionArity(name.text))
                                                  .arg(name.text)};
        return KPExpression::expressionForFunction(name.text, args);
    }

    Lexer mLexer;
    Token mToken;
    // A reference like the lexer's text: the list must live until parse() returns.
    const QVariantList& mArguments;
    qsizetype mNextArgument = 0;
    int mDepth = 0;
};

} // namespace

KPPredicateRef KPPredicate::predicateWithFormat(const QString& format, QVariantList arguments, KPError* error)
{
    // The format and the arguments live for the whole of this call, which covers the references
    // held by the parser. ParseFailure is caught here and does not reach the caller.
    try {
        Parser parser(format, arguments);
        return parser.parse();
    } catch (const ParseFailure& failure) {
        const QString reason = kpFormat("Unable to parse the format string \"%@\"", format);
        // Besides the readable message, the error carries the position and the expected text under
        // keys of their own, so a caller can mark the spot without taking the message apart.
        kpSetError(error, KPError(KPCocoaErrorDomain, KPPredicateFormatError,
                                  {{KPLocalizedFailureReasonErrorKey, reason},
                                   {KPLocalizedDescriptionKey,
                                    kpFormat("%@: expected %@ at position %qi.", reason, failure.expected,
                                             qlonglong(failure.position))},
                                   {KPPredicatePositionErrorKey, qlonglong(failure.position)},
                                   {KPPredicateExpectedErrorKey, failure.expected}}));
        return nullptr;
    }
}
