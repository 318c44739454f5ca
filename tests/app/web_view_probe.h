#pragma once

#include <QColor>
#include <QString>
#include <QVariant>
#include <string>

class QWebEngineView;

// A PNG of one colour, small unless a size is given, for a test server to serve as a picture.
std::string PngBytes(QColor colour, int width = 40, int height = 30);

// Runs a script in the page and waits for its answer; an invalid value when none came.
QVariant Evaluate(QWebEngineView* view, const QString& script);

// How many pictures of the page have loaded and decoded, gallery tiles drawn into a canvas included.
int LoadedPictures(QWebEngineView* view);
