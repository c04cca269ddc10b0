#include "platform/InvisibleCharacters.h"

#include "platform/BidiControls.h"

namespace tessamir {

bool isInvisibleCharacter(char32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) || isBidiControl(codePoint) ||
           codePoint == 0x2028 || codePoint == 0x2029 || (codePoint >= 0x200B && codePoint <= 0x200D) ||
           codePoint == 0x2060 || codePoint == 0xFEFF;
}

}  // namespace tessamir
