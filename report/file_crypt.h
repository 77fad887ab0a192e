// The RC4 file commands, and the cipher with the key setting that they share with the server
// list.
#pragma once

#include <cstddef>
#include <cstdint>

enum TransformMode { TRANSFORM_DECRYPT = 0, TRANSFORM_ENCRYPT = 1 };

// Transforms the buffer in place with RC4 under the key setting, read afresh. False, and the
// buffer left alone, when the key is empty.
bool Rc4Crypt(uint8_t* buffer, size_t length);

// Lets the user choose a file and writes its RC4 copy beside it, with ".en" (encrypt) or
// ".de" (decrypt) appended to its name. Silent whatever happens.
void TransformFile(TransformMode mode);
