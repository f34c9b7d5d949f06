#pragma once
// Windows only: who a file's DACL lets in, and a DACL put on a file, for the tests of the
// keys file and the trace (what mode bits are to the POSIX tests).
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h first: aclapi.h and sddl.h build on its types.
#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tarvik::test {

inline std::wstring WidePath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

// The SID of the user the tests run as, as text ("S-1-5-21-...").
inline std::string CurrentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  alignas(8) unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD length = 0;
  std::string text;
  if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length)) {
    LPSTR s = nullptr;
    if (ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &s)) {
      text = s;
      LocalFree(s);
    }
  }
  CloseHandle(token);
  return text;
}

// The SIDs (as text) that the file's DACL grants anything, in order; "null DACL" for none.
inline std::vector<std::string> AllowedSids(const std::string& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::wstring wide = WidePath(path);
  if (GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS)
    return {"unreadable"};
  std::vector<std::string> sids;
  if (dacl == nullptr) sids.push_back("null DACL");
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE || allowed->Mask == 0 ||
        (allowed->Header.AceFlags & INHERIT_ONLY_ACE))
      continue;
    LPSTR s = nullptr;
    if (ConvertSidToStringSidA(&allowed->SidStart, &s)) {
      sids.push_back(s);
      LocalFree(s);
    }
  }
  LocalFree(sd);
  return sids;
}

// Gives the file a protected DACL that grants each SID (text) `mask`; with none, a null
// DACL (everyone everything). True when Windows took it.
inline bool SetAllowed(const std::string& path, const std::vector<std::string>& sids,
                       DWORD mask = FILE_ALL_ACCESS) {
  std::vector<PSID> owned;
  alignas(8) unsigned char acl[1024];
  PACL dacl = nullptr;
  bool ok = true;
  if (!sids.empty()) {
    dacl = reinterpret_cast<PACL>(acl);
    ok = InitializeAcl(dacl, sizeof acl, ACL_REVISION);
    for (const std::string& text : sids) {
      PSID sid = nullptr;
      ok = ok && ConvertStringSidToSidA(text.c_str(), &sid) &&
           AddAccessAllowedAce(dacl, ACL_REVISION, mask, sid);
      if (sid) owned.push_back(sid);
    }
  }
  std::wstring wide = WidePath(path);
  ok = ok && SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT,
                                   DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                   nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
  for (PSID sid : owned) LocalFree(sid);
  return ok;
}

// Wine: it keeps SYSTEM in what it reports of a DACL, does not store every DACL a program
// sets, and its error reporting keeps no list of excluded programs.
inline bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The SIDs a file grants anything to are the user's alone, besides SYSTEM and the
// Administrators, whom a file in a profile grants to anyway and who may take any file.
inline bool OwnerAlone(const std::string& path) {
  const std::vector<std::string> sids = AllowedSids(path);
  const std::string user = CurrentUserSid();
  bool hasUser = false;
  for (const std::string& sid : sids) {
    if (sid == user)
      hasUser = true;
    else if (sid != "S-1-5-18" && sid != "S-1-5-32-544")
      return false;
  }
  return hasUser;
}

}  // namespace tarvik::test
#endif
