#pragma once
// The general protocol typed into a word-processor document, each piece with its
// own size, weight and colour; result comments as plain text.

#include "report/Protocol.h"
#include "report/WordAutomation.h"

#include <string>

// Adds a document and types the protocol of the view into it. resultPanePlain is
// the plain text the result pane shows at this moment (code page 1251).
void TypeGeneralProtocol(const ProtocolView& view, const std::string& resultPanePlain,
                         TWordApplication& word);
