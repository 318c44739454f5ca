#include "tests/app/web_view_probe.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

std::string PngBytes(QColor colour, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Runs a script in the page and waits for its answer; an invalid value when none came.
QVariant Evaluate(QWebEngineView* view, const QString& script) {
    struct Answer {
        QVariant value;
        bool done = false;
    };
    // Shared, since a late answer may still arrive after a wait that gave up.
    const auto answer = std::make_shared<Answer>();
    view->page()->runJavaScript(script, [answer](const QVariant& result) {
        answer->value = result;
        answer->done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer->done; }, 10'000)) << script.toStdString();
    return answer->value;
}

int LoadedPictures(QWebEngineView* view) {
    return Evaluate(view, QStringLiteral("Array.from(document.images)"
                                         ".filter(i => i.complete && i.naturalWidth > 0).length + "
                                         "document.querySelectorAll('canvas').length"))
        .toInt();
}
