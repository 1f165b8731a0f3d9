#pragma once
// Day-count dates: days since 1899-12-30, time of day as the fraction.

#include <cstdint>
#include <string>

struct DateParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
};

double EncodeDate(int year, int month, int day);
double EncodeTime(int hour, int minute, int second, int msec = 0);
DateParts DecodeDateTime(double value);
double Now();   // local time
double Date();  // today, whole days
double Time();  // time of day, fraction only
// "dd.mm.yyyy" and "hh:nn:ss" as a Russian Windows shows them.
std::string FormatDate(double value);
std::string FormatTime(double value);
