// A word-processor backend that hands every call on to another one, with one hook
// around each call: for tools and the benchmark that watch, time or hold up the
// calls of the real office. The program's own factory (the pool, or an office
// started on demand) made over such a backend is ForwardingFactory.
#pragma once

#include "labels/OfficeModule.h"
#include "labels/OfficePool.h"
#include "labels/WordApplication.h"
#include "labels/WordBackend.h"

#include <functional>
#include <memory>

namespace vennamor {

class ForwardingBackend : public WordBackend {
public:
    explicit ForwardingBackend(std::unique_ptr<WordBackend> inner) : mInner(std::move(inner)) {}

    DocId open(const QString& path, bool readOnly) override
    {
        DocId id = 0;
        around("open", [&] { id = mInner->open(path, readOnly); });
        return id;
    }
    void replaceAll(DocId doc, const QString& search, const QString& replacement, bool matchCase,
                    bool matchWholeWord) override
    {
        around("replaceAll",
               [&] { mInner->replaceAll(doc, search, replacement, matchCase, matchWholeWord); });
    }
    QList<int> fitLabelLines(DocId doc) override
    {
        QList<int> cut;
        around("fitLabelLines", [&] { cut = mInner->fitLabelLines(doc); });
        return cut;
    }
    void saveAs(DocId doc, const QString& path) override
    {
        around("saveAs", [&] { mInner->saveAs(doc, path); });
    }
    void close(DocId doc) override
    {
        around("close", [&] { mInner->close(doc); });
    }
    QByteArray renderFirstPage(DocId doc, double pixelsPerInch) override
    {
        QByteArray png;
        around("renderFirstPage", [&] { png = mInner->renderFirstPage(doc, pixelsPerInch); });
        return png;
    }
    void exportPdf(DocId doc, const QString& path) override
    {
        around("exportPdf", [&] { mInner->exportPdf(doc, path); });
    }
    void emptyLabelsOutside(DocId doc, int first, int last) override
    {
        around("emptyLabelsOutside", [&] { mInner->emptyLabelsOutside(doc, first, last); });
    }
    void quit() override
    {
        around("quit", [&] { mInner->quit(); });
    }
    // Not calls of a run: the pool's, handed on untouched. kill() may come while
    // another thread is in a call, so no hook may stand in its way.
    void warmUp(const QByteArray& templateBytes) override { mInner->warmUp(templateBytes); }
    bool running() override { return mInner->running(); }
    void kill() override { mInner->kill(); }
    Holding holding() override { return mInner->holding(); }
    bool answers(std::chrono::seconds limit) override { return mInner->answers(limit); }

    // The backend handed on to, no longer this one's: for a tool that gives the office
    // back to the pool itself.
    std::unique_ptr<WordBackend> release() { return std::move(mInner); }

protected:
    // Runs `call`, the member `member` of the backend handed on to.
    virtual void around(const char* member, const std::function<void()>& call)
    {
        (void)member;
        call();
    }

private:
    std::unique_ptr<WordBackend> mInner;
};

// The program's factory, with every office it hands out wrapped by `wrap`.
inline WordFactory
ForwardingFactory(std::function<std::unique_ptr<WordBackend>(std::unique_ptr<WordBackend>)> wrap)
{
    return [wrap] {
        OfficePool* const pool = ProgramOfficePool();
        std::unique_ptr<WordBackend> office = pool ? pool->take() : CreateWordBackend();
        return std::make_unique<WordApplication>(wrap(std::move(office)), pool);
    };
}

}  // namespace vennamor
