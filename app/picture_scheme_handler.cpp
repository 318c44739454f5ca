#include "app/picture_scheme_handler.h"

#include <QBuffer>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <optional>
#include <utility>

#include "results/picture_scheme.h"
#include "webutil/http.h"

namespace korvel {

namespace {

// As many pictures at once as the engine itself asks of one host.
constexpr int kTransfers = 6;

QByteArray SchemeName() {
    return QByteArray(kPictureScheme.data(), static_cast<qsizetype>(kPictureScheme.size()));
}

// A picture may be as large as a download takes.
webutil::TransferLimits PictureLimits() {
    webutil::TransferLimits limits;
    limits.maxPageBytes = limits.maxFileBytes;
    return limits;
}

}  // namespace

void RegisterPictureScheme() {
    QWebEngineUrlScheme scheme(SchemeName());
    // "korvel-picture:<address>": no host of its own. No flag: the engine treats it as it treats the
    // web's own addresses, which a preview page (a local file) may show; the handler answers local pages
    // alone (a local-scheme flag would keep the preview pages out too).
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void PictureSchemeHandler::InstallOn(QWebEngineProfile* profile) {
    profile->installUrlSchemeHandler(SchemeName(), new PictureSchemeHandler(profile));
}

PictureSchemeHandler::PictureSchemeHandler(QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), transfers_(kTransfers) {}

PictureSchemeHandler::~PictureSchemeHandler() {
    closing_.request_stop();
}

void PictureSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    std::optional<PictureRequest> request =
        ReadPictureSchemeAddress(job->requestUrl().toString(QUrl::FullyEncoded).toStdString());
    // Only the preview pages, local files, may use the program's transfers and its proxy; a page from the
    // web that the view was led to may not.
    if (!request || job->requestMethod() != "GET" || job->initiator().scheme() != QLatin1String("file")) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // The engine deletes a job it no longer needs: its transfer then stops.
    std::stop_source dropped;
    connect(job, &QObject::destroyed, this, [dropped]() mutable { dropped.request_stop(); });
    ++fetching_;
    transfers_.Post([this, request = std::move(*request), dropped, job = QPointer(job)]() mutable {
        webutil::Fetched picture = [&] {
            const std::stop_callback closing(closing_.get_token(), [&dropped] { dropped.request_stop(); });
            webutil::FetchOptions options;
            if (!request.referer.empty()) {
                options.headers.push_back("Referer: " + request.referer);
            }
            return webutil::Fetch(request.address, {}, dropped.get_token(), PictureLimits(), options);
        }();
        --fetching_;
        // Copied here, so the UI thread only hands the bytes over.
        std::optional<QByteArray> bytes;
        QByteArray type = "application/octet-stream";
        if (picture.ok()) {
            bytes.emplace(picture.body().data(), static_cast<qsizetype>(picture.body().size()));
            if (!picture.contentType().empty()) {
                type = QByteArray::fromStdString(picture.contentType());
            }
        }
        // Dropped with the handler when it goes first.
        QMetaObject::invokeMethod(
            this,
            [job = std::move(job), bytes = std::move(bytes), type = std::move(type)] {
                if (job.isNull()) {
                    return;  // the engine dropped the request meanwhile
                }
                if (!bytes) {
                    job->fail(QWebEngineUrlRequestJob::RequestFailed);
                    return;
                }
                // The engine reads the body until the job ends; it goes with the job.
                auto* body = new QBuffer(job.data());
                body->setData(*bytes);
                body->open(QIODevice::ReadOnly);
                job->reply(type, body);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace korvel
