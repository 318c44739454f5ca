#pragma once

#include <QThread>
#include <stop_token>

namespace korvel {

// A worker thread that runs one pass and deletes itself when it has ended. RequestStop ends the pass at
// its next wait or transfer; the owner keeps its event loop turning until finished() arrives.
class PassThread : public QThread {
    Q_OBJECT

  public:
    explicit PassThread(QObject* parent = nullptr);

    void RequestStop() { stop_.request_stop(); }

  protected:
    void run() final;
    virtual void RunPass(std::stop_token stop) = 0;

  private:
    std::stop_source stop_;
};

}  // namespace korvel
