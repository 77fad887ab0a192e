// The RC4 file commands.
#pragma once

enum TransformMode { TRANSFORM_DECRYPT = 0, TRANSFORM_ENCRYPT = 1 };

// Lets the user choose a file and writes its RC4 copy beside it, with ".en" (encrypt) or
// ".de" (decrypt) appended to its name. Silent whatever happens.
void TransformFile(TransformMode mode);
