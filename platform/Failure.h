#pragma once
// A failure on its way to the user: the Russian text a message box shows and
// the technical text the log keeps. Each program has one function that takes
// a failure with its context, logs it under the program's category and shows
// it (testing/ui/Failures.h, report/, textbook/ui/); this is their common part.

#include <QLoggingCategory>
#include <QString>

#include <exception>

struct Failure {
    QString shown;      // for the user, in Russian; empty: nothing is shown
    QString technical;  // for the log

    // The same failure, its text led by what could not be done
    // ("Закладка не добавлена." + " " + the reason).
    Failure Within(const QString& lead) const;
};

// The failures of the shared units and of the platform (damaged data, bzip2,
// rich text, files, program resources, the registry, memory) in Russian;
// any other exception as a general error. technical: e.what().
Failure PlatformFailure(const std::exception& e);

// Writes "context: technical" into the log under category.
void LogFailure(const QLoggingCategory& category, const QString& context, const Failure& f);
