#include "PcsLogging.h"

namespace PCS {

Q_LOGGING_CATEGORY(lcPcs, "pcs")

} // namespace PCS
