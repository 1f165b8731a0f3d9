#pragma once
// The programs' logging categories, and the route of the cores' log lines
// (common/Log.h) into the category of the program that runs them.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcVeskor)
Q_DECLARE_LOGGING_CATEGORY(lcBook)
Q_DECLARE_LOGGING_CATEGORY(lcLumbra)

// From now on the cores' lines of this program (or of this copy of the shared
// units, inside a library) go to `category`.
void RouteCoreLog(const QLoggingCategory& (*category)());
