#include "conversion/variables.h"

namespace conversion {

QString chemin;

} // namespace conversion
