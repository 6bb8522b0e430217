#include "config/ssm/ssm_client.h"

namespace ov::config::ssm {

std::unique_ptr<Client> NewClient(std::string& err) {
  err = "parameter store support is not built yet";
  return nullptr;
}

}  // namespace ov::config::ssm
