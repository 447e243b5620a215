// Names one method of the pipe protocol: a request message and the response
// message that answers it.
//
// The protocol has no method declarations; the number of the Datagram
// `request_body` case that holds the request is the method. IpcMethod finds
// that case from the request type (each message type fills exactly one case)
// and reads the response case from the response type, so that
//
//   using LaunchGame = IpcMethod<LaunchGameRequest, EmptyResponse>;
//   handler->SendRequest<LaunchGame>(request, [](const EmptyResponse&) {});
//
// sends the request as case 6 and accepts only `empty_response` back.
#ifndef CLIENT_IPC_IPC_METHOD_H_
#define CLIENT_IPC_IPC_METHOD_H_

#include "google/protobuf/descriptor.h"
#include "service/v1/proto/ipc.pb.h"

namespace kestrune::ipc {

namespace internal {

// The `request_body` field of Datagram whose message type is `type`. A type
// that fills no case, or more than one, is a programming error (fatal).
const google::protobuf::FieldDescriptor& RequestFieldFor(
    const google::protobuf::Descriptor* type);

// The `response_body` case of each response type.
template <typename Resp>
struct ResponseField;

template <>
struct ResponseField<orrendel::kestrune::service::v1::EmptyResponse> {
  static constexpr int kCase =
      orrendel::kestrune::service::v1::Datagram::kEmptyResponse;
  static const orrendel::kestrune::service::v1::EmptyResponse& Get(
      const orrendel::kestrune::service::v1::Datagram& datagram) {
    return datagram.empty_response();
  }
};

template <>
struct ResponseField<orrendel::kestrune::service::v1::UnknownMessageResponse> {
  static constexpr int kCase =
      orrendel::kestrune::service::v1::Datagram::kUnknownMessageResponse;
  static const orrendel::kestrune::service::v1::UnknownMessageResponse& Get(
      const orrendel::kestrune::service::v1::Datagram& datagram) {
    return datagram.unknown_message_response();
  }
};

template <>
struct ResponseField<orrendel::kestrune::service::v1::StopTraceResponse> {
  static constexpr int kCase =
      orrendel::kestrune::service::v1::Datagram::kStopTraceResponse;
  static const orrendel::kestrune::service::v1::StopTraceResponse& Get(
      const orrendel::kestrune::service::v1::Datagram& datagram) {
    return datagram.stop_trace_response();
  }
};

}  // namespace internal

template <typename Req, typename Resp>
struct IpcMethod {
  using Request = Req;
  using Response = Resp;

  static constexpr int kResponseCase = internal::ResponseField<Resp>::kCase;

  // The `request_body` case number of Req.
  static int RequestCase() { return RequestField().number(); }

  // Sets the request case of `datagram` to a copy of `request`.
  static void SetRequest(const Req& request,
                         orrendel::kestrune::service::v1::Datagram* datagram) {
    datagram->GetReflection()
        ->MutableMessage(datagram, &RequestField())
        ->CopyFrom(request);
  }

  // The request of `datagram`, or Req's default instance when the datagram
  // carries another case or none.
  static const Req& RequestFrom(
      const orrendel::kestrune::service::v1::Datagram& datagram) {
    if (datagram.request_body_case() != RequestCase()) {
      return Req::default_instance();
    }
    return static_cast<const Req&>(
        datagram.GetReflection()->GetMessage(datagram, &RequestField()));
  }

  // The response message of `datagram`; its response case must be
  // kResponseCase.
  static const Resp& ResponseFrom(
      const orrendel::kestrune::service::v1::Datagram& datagram) {
    return internal::ResponseField<Resp>::Get(datagram);
  }

 private:
  static const google::protobuf::FieldDescriptor& RequestField() {
    static const google::protobuf::FieldDescriptor& field =
        internal::RequestFieldFor(Req::descriptor());
    return field;
  }
};

}  // namespace kestrune::ipc

#endif  // CLIENT_IPC_IPC_METHOD_H_
