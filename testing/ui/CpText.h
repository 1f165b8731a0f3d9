#pragma once
// Code-page-1251 bytes of the core <-> the widgets' text.

#include "common/Cp1251.h"

#include <QString>

#include <string>

inline QString FromCp(const std::string& s) { return QString::fromStdString(Cp1251ToUtf8(s)); }
inline std::string ToCp(const QString& s) { return Utf8ToCp1251(s.toStdString()); }
