/*
 * Applies a style sheet given as text to a document in memory and hands back the serialised
 * result. The parser's and the transformation's error handlers share one collector, which appends
 * to the message list of the transform running on the current thread; a failure joins that list to
 * its own reason. The libxslt objects sit in owning pointers, declared so that an object is freed
 * before those it refers to.
 */
#include "reports/generation/KXReportXSLT.h"

#include <QStringList>
#include <cstdarg>
#include <libxml/parser.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <memory>

namespace {

// The messages of the transformation running on this thread.
thread_local QStringList* tKXMessages = nullptr;

void kxCollect(void*, const char* format, ...)
{
    // The handlers stay installed after transform returns, so a message can arrive while no list
    // is set; it is dropped.
    if (!tKXMessages)
        return;
    char buffer[2048];
    va_list arguments;
    va_start(arguments, format);
    // A longer message is cut to 2047 bytes and a terminating null, so the append below reads a
    // closed string.
    vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    tKXMessages->append(QString::fromUtf8(buffer));
}

struct KXStyleFree
{
    void operator()(xsltStylesheet* style) const { xsltFreeStylesheet(style); }
};
struct KXDocFree
{
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
struct KXContextFree
{
    void operator()(xsltTransformContext* context) const { xsltFreeTransformContext(context); }
};
struct KXPrefsFree
{
    void operator()(xsltSecurityPrefs* prefs) const { xsltFreeSecurityPrefs(prefs); }
};

} // namespace

bool KXReportXSLT::transform(const QByteArray& styleSheet, const QByteArray& baseURL, _xmlDoc* document, QByteArray* result,
                             QString* error)
{
    QStringList messages;
    // The list lives on this stack frame, so success and failure both put the previous pointer
    // back; otherwise a later message would be appended to a destroyed list.
    QStringList* previous = tKXMessages;
    tKXMessages = &messages;
    xsltSetGenericErrorFunc(nullptr, kxCollect);
    xmlSetGenericErrorFunc(nullptr, kxCollect);
    const auto fail = [&](const QString& what) {
        tKXMessages = previous;
        *error = messages.isEmpty() ? what : what + QStringLiteral(": ") + messages.join(QString()).trimmed();
        return false;
    };
    std::unique_ptr<xmlDoc, KXDocFree> styleDocument(
        xmlReadMemory(styleSheet.constData(), int(styleSheet.size()), baseURL.constData(), nullptr, XML_PARSE_NONET));
    if (!styleDocument)
        return fail(QStringLiteral("The report template is no XML document"));
    // The style sheet owns its document from here, also when parsing fails.
    xmlDoc* parsed = styleDocument.release();
    std::unique_ptr<xsltStylesheet, KXStyleFree> style(xsltParseStylesheetDoc(parsed));
    if (!style) {
        // Without a style sheet nothing has taken over the document, so it is freed by hand; on
        // success xsltFreeStylesheet frees both.
        xmlFreeDoc(parsed);
        return fail(QStringLiteral("The report template is no XSLT style sheet"));
    }
    // libxslt can return a style sheet and still have counted errors in it, so a non-null pointer
    // is not enough.
    if (style->errors > 0)
        return fail(QStringLiteral("The report template has errors"));
    std::unique_ptr<xsltSecurityPrefs, KXPrefsFree> prefs(xsltNewSecurityPrefs());
    for (const xsltSecurityOption option :
         {XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY, XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
        xsltSetSecurityPrefs(prefs.get(), option, xsltSecurityForbid);
    std::unique_ptr<xsltTransformContext, KXContextFree> context(xsltNewTransformContext(style.get(), document));
    if (!context)
        return fail(QStringLiteral("The transformation could not be set up"));
    xsltSetCtxtSecurityPrefs(prefs.get(), context.get());
    xsltSetTransformErrorFunc(context.get(), nullptr, kxCollect);
    std::unique_ptr<xmlDoc, KXDocFree> output(
        xsltApplyStylesheetUser(style.get(), document, nullptr, nullptr, nullptr, context.get()));
    // A run stopped by xsl:message with terminate="yes" or by a runtime error can still yield a
    // partial document, so the state is checked as well as the pointer.
    if (!output || context->state == XSLT_STATE_ERROR || context->state == XSLT_STATE_STOPPED)
        return fail(QStringLiteral("The report template could not be applied"));
    xmlChar* text = nullptr;
    int length = 0;
    // An output document without nodes reports success with a null text. That counts as failure
    // too, so the result is written only when there is text.
    if (xsltSaveResultToString(&text, &length, output.get(), style.get()) != 0 || !text) {
        xmlFree(text);
        return fail(QStringLiteral("The report could not be serialised"));
    }
    *result = QByteArray(reinterpret_cast<const char*>(text), length);
    xmlFree(text);
    tKXMessages = previous;
    return true;
}
