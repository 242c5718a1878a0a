import base64, hashlib
salt = b"sixteen byte sal"
for i in range(5):
    derived = hashlib.pbkdf2_hmac("sha256", b"correct horse battery staple", salt, 600000, 32)
b64 = lambda b: base64.urlsafe_b64encode(b).decode().rstrip("=")
print(f"$tevo-pbkdf2-sha256$v=1$i=600000,l=32${b64(salt)}${b64(derived)}")
