#pragma once

#include <QLoggingCategory>

// Warnings of the report layer: scripts that fail, data sources that are ignored.
Q_DECLARE_LOGGING_CATEGORY(lcReport)
