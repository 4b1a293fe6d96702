#pragma once

#include <QString>

// A job or file name made from a page title: no folder parts, no control characters, never "." or "..",
// at most 100 characters; "Page" when nothing is left.
QString SafePrintJobName(const QString& title);
