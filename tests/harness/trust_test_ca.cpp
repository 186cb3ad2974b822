// Trusts the update tests' CA in this Wine prefix only: adds the DER certificate named on
// the command line to the current user's "Root" store. Exit code 0 when it is there.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <vector>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  FILE* file = _wfopen(argv[1], L"rb");
  if (file == nullptr) return 3;
  std::vector<BYTE> der;
  BYTE piece[4096];
  for (size_t read; (read = fread(piece, 1, sizeof piece, file)) > 0;) der.insert(der.end(), piece, piece + read);
  fclose(file);
  HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  if (root == nullptr) return 4;
  BOOL added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                                CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  CertCloseStore(root, 0);
  return added ? 0 : 5;
}
