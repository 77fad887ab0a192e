// RC4 under the key setting.
#include "base/rc4_crypt.h"

#include "base/rc4.h"
#include "base/settings.h"

bool Rc4Crypt(uint8_t* buffer, size_t length) {
    return Rc4Transform(ReadNarrowSetting(SETTING_RC4_KEY), buffer, length);
}
