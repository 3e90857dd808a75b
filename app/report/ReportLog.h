#pragma once

#include <QLoggingCategory>

// Warnings of the report layer: scripts that fail, data sources that are ignored, pictures
// that are left out, bands cut at the page footer.
Q_DECLARE_LOGGING_CATEGORY(lcReport)
