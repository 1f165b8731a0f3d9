#pragma once
// Each sub-command lives in its own file and prints one JSON document to out.
// Return 0 when the reader accepted the input, 1 when it refused it, 2 for usage.

#include <ostream>
#include <string>
#include <vector>

using InspectArgs = std::vector<std::string>;

int InspectTest(const InspectArgs& args, std::ostream& out);
int InspectBook(const InspectArgs& args, std::ostream& out);
int InspectResult(const InspectArgs& args, std::ostream& out);
int InspectMatch(const InspectArgs& args, std::ostream& out);
int InspectResources(const InspectArgs& args, std::ostream& out);
int InspectSetResource(const InspectArgs& args, std::ostream& out);
int InspectRtf(const InspectArgs& args, std::ostream& out);
int InspectRemoteTree(const InspectArgs& args, std::ostream& out);

// Prints {"error": reason[, "message": text]} and returns 1.
int InspectRefuse(std::ostream& out, const std::string& reason, const std::string& message = {});
// Reads a whole file; false when it cannot be read.
bool InspectReadFile(const std::string& path, std::string& bytes);
