#pragma once

#include <QtCore/qglobal.h>

#if defined(PCS_LIBRARY)
#  define PCS_EXPORT Q_DECL_EXPORT
#else
#  define PCS_EXPORT Q_DECL_IMPORT
#endif

// Internal functions that only the tests reach.
#if defined(PCS_AUTOTEST)
#  define PCS_AUTOTEST_EXPORT PCS_EXPORT
#else
#  define PCS_AUTOTEST_EXPORT
#endif
