#pragma once
// The textbook viewer's one road for a failure to the user: the technical
// text into the log under quorvel.book, a Russian text in a message box.

#include "platform/Failure.h"

#include <exception>

// An exception of the viewer's readers and writers, or of the shared units,
// in Russian.
Failure BookFailure(const std::exception& e);

// Logs "context: technical" under quorvel.book and shows the failure's text
// (error icon, the program's name as caption) unless it is empty.
void ReportBookFailure(const QString& context, const Failure& f);
