#include "resources/Resource101.h"

// Defined by the assembled archive (Resource101.S).
extern "C" const std::byte vellumar_resource101_begin[];
extern "C" const std::byte vellumar_resource101_end[];

namespace vellumar {

std::span<const std::byte> LoadResource101() {
    return {vellumar_resource101_begin, vellumar_resource101_end};
}

}  // namespace vellumar
