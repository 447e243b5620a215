// The logging transport as the recorder sees it: a transport whose uploads
// carry a bearer token that the recorder can replace. The recorder finds it
// among its transports by dynamic type; the upload library implements it.
#ifndef METRICSRECORDER_TESSARY_TRANSPORT_H_
#define METRICSRECORDER_TESSARY_TRANSPORT_H_

#include <string_view>

#include "metricsrecorder/metrics_recorder.h"

namespace orrendel::metricsrecorder {

class TessaryTransport : public TransportInterface {
 public:
  // The token of later uploads; empty sends none. Callers serialize it with
  // Send on the same transport.
  virtual void SetAccessToken(std::string_view token) = 0;
};

}  // namespace orrendel::metricsrecorder

#endif  // METRICSRECORDER_TESSARY_TRANSPORT_H_
