#pragma once

#include <QColor>
#include <QString>
#include <QVariant>
#include <string>

class QWebEngineView;

// A small PNG of one colour, for a test server to serve as a picture.
std::string PngBytes(QColor colour);

// Runs a script in the page and waits for its answer; an invalid value when none came.
QVariant Evaluate(QWebEngineView* view, const QString& script);

// How many pictures of the page have loaded and decoded.
int LoadedPictures(QWebEngineView* view);
