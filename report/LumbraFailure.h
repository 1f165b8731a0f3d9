#pragma once
// The report library's one road for a failure to the user: the technical
// text into the log under quorvel.lumbra, a Russian text in a message box.

#include "platform/Failure.h"

#include <exception>

class QWidget;

// An exception of the report's readers and exports, or of the shared units,
// in Russian.
Failure LumbraFailure(const std::exception& e);

// Logs "context: technical" under quorvel.lumbra and shows the failure's text
// (error icon, the program's name as caption) unless it is empty.
void ReportLumbraFailure(QWidget* parent, const QString& context, const Failure& f);
