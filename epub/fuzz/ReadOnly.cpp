#include "epub/fuzz/AfterReading.h"

namespace vellumar::fuzz {

// The EPUB reader alone: the book it read is checked by the sanitizers only.
void AfterReading(const book::Book&) {}

}  // namespace vellumar::fuzz
