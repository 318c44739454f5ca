#include "zhidao.h"

#include "collection_pass.h"

zhidao::zhidao(std::shared_ptr<korvel::WindowPort> window, std::string searchHost,
               webutil::PassSettings settings, QObject* parent)
    : PassThread(parent),
      window_(std::move(window)),
      searchHost_(std::move(searchHost)),
      settings_(settings) {}

void zhidao::RunPass(std::stop_token stop) {
    korvel::RunCollectionPass(*window_, searchHost_, settings_, stop);
}
