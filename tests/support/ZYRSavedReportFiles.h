#pragma once
// Saved reports made byte by byte, for the tests that feed the reader what
// the console itself would never write.
#include <QByteArray>

// A saved report of one A4 page holding Page (its operations as stored),
// with a right header and checksum.
QByteArray ZYRSavedReportOfOnePage(const QByteArray &Page);
