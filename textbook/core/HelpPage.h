#pragma once
// The user guide shown by the Help command. The program carries it as its
// "HELP" resource and writes it out unchanged; this is its text (code page
// 1251, CR LF), which shows the six button pictures and "logo.gif" by the file
// names that HelpPictures gives for the book's colour scheme.

#include <string>

std::string HelpPageHtml();
