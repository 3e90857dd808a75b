#pragma once

#include <QtCore/qglobal.h>

#if defined(KVMATH_LIBRARY)
#  define KVMATH_EXPORT Q_DECL_EXPORT
#else
#  define KVMATH_EXPORT Q_DECL_IMPORT
#endif

// Internal functions that only the tests reach.
#if defined(KVMATH_AUTOTEST)
#  define KVMATH_AUTOTEST_EXPORT KVMATH_EXPORT
#else
#  define KVMATH_AUTOTEST_EXPORT
#endif
