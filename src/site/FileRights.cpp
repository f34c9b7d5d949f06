#include "site/FileRights.h"

#ifndef _WIN32
#include <unistd.h>

namespace tarvik::site {

bool CheckOwnerAndRights(const struct stat& st, const std::string& path, OthersMay others,
                         std::string& error) {
  // Like ssh with its keys: a file that another user owns says what that user wants, not
  // what we want, and is neither read nor rewritten. Root's own files are trusted.
  if (st.st_uid != ::geteuid() && st.st_uid != 0) {
    error = "принадлежит другому пользователю (uid " + std::to_string(st.st_uid) +
            "), поэтому не принят";
    return false;
  }
  // Like a password file: whoever may read it may make cards that reprogram readers, and
  // whoever may write it may swap the keys under the operator.
  if (others == OthersMay::NotAnything && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    error = "доступен группе или другим пользователям, поэтому не принят (исправьте: chmod 600 " +
            path + ")";
    return false;
  }
  // Whoever may write a file the whole site reads decides for every operator where the
  // cards are recorded.
  if (others == OthersMay::Read && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    error =
        "доступен для записи группе или другим пользователям, поэтому не принят "
        "(исправьте: chmod go-w " +
        path + ")";
    return false;
  }
  return true;
}

}  // namespace tarvik::site
#endif
