"""RC4 stream cipher, used by the lab web server to encrypt the server list the
same way the program decrypts it (fresh key schedule, no key-stream bytes dropped)."""


def key_schedule(key: bytes) -> list[int]:
    """The 256-byte permutation after the key schedule."""
    if not key:
        raise ValueError("the RC4 key must not be empty")
    permutation = list(range(256))
    j = 0
    for i in range(256):
        j = (j + permutation[i] + key[i % len(key)]) % 256
        permutation[i], permutation[j] = permutation[j], permutation[i]
    return permutation


def keystream(key: bytes, length: int) -> bytes:
    """The first `length` key-stream bytes for `key`."""
    permutation = key_schedule(key)
    i = j = 0
    out = bytearray()
    for _ in range(length):
        i = (i + 1) % 256
        j = (j + permutation[i]) % 256
        permutation[i], permutation[j] = permutation[j], permutation[i]
        out.append(permutation[(permutation[i] + permutation[j]) % 256])
    return bytes(out)


def rc4_crypt(key: bytes, data: bytes) -> bytes:
    """Encrypts or decrypts `data` (the same operation) from the first key-stream byte."""
    return bytes(a ^ b for a, b in zip(data, keystream(key, len(data))))
