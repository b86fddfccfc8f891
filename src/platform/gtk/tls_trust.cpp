/*
 * Joins two certificate stores behind one GTlsDatabase. Verification and the issuer lookup ask the
 * system's store first and the store made from the PEM file second, the search by issuer merges
 * both, and certificate handles belong to the system's store alone. tls_database_with_extra_ca()
 * opens both stores and hands them to a new object, which owns them until finalize.
 */
#include "platform/gtk/tls_trust.h"

// GObject type boilerplate: a GTlsDatabase that asks the system's store
// first and the extra file's store second.
struct NoluTlsDatabase {
  // Must stay first: the casts between GTlsDatabase and this struct rely on the shared address.
  GTlsDatabase parent_instance;
  GTlsDatabase* system;
  GTlsDatabase* extra;
};
struct NoluTlsDatabaseClass {
  GTlsDatabaseClass parent_class;
};

G_DEFINE_TYPE(NoluTlsDatabase, nolu_tls_database, G_TYPE_TLS_DATABASE)

namespace {

NoluTlsDatabase* self_of(GTlsDatabase* database) {
  return reinterpret_cast<NoluTlsDatabase*>(database);
}

GTlsCertificateFlags verify_chain(GTlsDatabase* database, GTlsCertificate* chain,
                                  const gchar* purpose, GSocketConnectable* identity,
                                  GTlsInteraction* interaction, GTlsDatabaseVerifyFlags flags,
                                  GCancellable* cancellable, GError** error) {
  NoluTlsDatabase* self = self_of(database);
  GError* system_error = nullptr;
  const GTlsCertificateFlags by_system = g_tls_database_verify_chain(
      self->system, chain, purpose, identity, interaction, flags, cancellable, &system_error);
  // No flags and no error means accepted. For a server with a private CA the system's store
  // reports an unknown CA, the extra store returns 0, and 0 becomes the answer. The extra store
  // can turn a refusal into acceptance, never the reverse.
  if (!system_error && by_system == 0) return by_system;
  GError* extra_error = nullptr;
  const GTlsCertificateFlags by_extra = g_tls_database_verify_chain(
      self->extra, chain, purpose, identity, interaction, flags, cancellable, &extra_error);
  if (!extra_error && by_extra == 0) {
    // Overruled, so the system's error is freed here and does not reach the caller.
    g_clear_error(&system_error);
    return by_extra;
  }
  // Neither accepts it: the system's answer is the one to report.
  g_clear_error(&extra_error);
  if (system_error) g_propagate_error(error, system_error);
  return by_system;
}

GTlsCertificate* lookup_issuer(GTlsDatabase* database, GTlsCertificate* certificate,
                               GTlsInteraction* interaction, GTlsDatabaseLookupFlags flags,
                               GCancellable* cancellable, GError** error) {
  NoluTlsDatabase* self = self_of(database);
  // The system's error is dropped, as a miss there is not final; the second lookup is the one that
  // fills in error.
  GTlsCertificate* found = g_tls_database_lookup_certificate_issuer(
      self->system, certificate, interaction, flags, cancellable, nullptr);
  if (found) return found;
  return g_tls_database_lookup_certificate_issuer(self->extra, certificate, interaction, flags,
                                                  cancellable, error);
}

GList* lookup_issued_by(GTlsDatabase* database, GByteArray* issuer, GTlsInteraction* interaction,
                        GTlsDatabaseLookupFlags flags, GCancellable* cancellable, GError** error) {
  NoluTlsDatabase* self = self_of(database);
  // Both lists are ours, and joining them passes their elements on to the caller. An empty result
  // is a null list, which g_list_concat() accepts; a certificate found in both stores appears
  // twice.
  GList* system = g_tls_database_lookup_certificates_issued_by(self->system, issuer, interaction,
                                                               flags, cancellable, nullptr);
  GList* extra = g_tls_database_lookup_certificates_issued_by(self->extra, issuer, interaction,
                                                              flags, cancellable, error);
  return g_list_concat(system, extra);
}

gchar* create_handle(GTlsDatabase* database, GTlsCertificate* certificate) {
  // Handles are made and resolved by the same store, so this function and lookup_for_handle() have
  // to change together.
  return g_tls_database_create_certificate_handle(self_of(database)->system, certificate);
}

GTlsCertificate* lookup_for_handle(GTlsDatabase* database, const gchar* handle,
                                   GTlsInteraction* interaction, GTlsDatabaseLookupFlags flags,
                                   GCancellable* cancellable, GError** error) {
  return g_tls_database_lookup_certificate_for_handle(self_of(database)->system, handle,
                                                      interaction, flags, cancellable, error);
}

void finalize(GObject* object) {
  NoluTlsDatabase* self = reinterpret_cast<NoluTlsDatabase*>(object);
  g_clear_object(&self->system);
  g_clear_object(&self->extra);
  // The parent's finalize comes last, since the chain ends in freeing the instance itself.
  G_OBJECT_CLASS(nolu_tls_database_parent_class)->finalize(object);
}

}  // namespace

static void nolu_tls_database_class_init(NoluTlsDatabaseClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = finalize;
  GTlsDatabaseClass* database = G_TLS_DATABASE_CLASS(klass);
  // The blocking calls are the ones replaced; GTlsDatabase's default asynchronous versions run
  // them on a worker thread.
  database->verify_chain = verify_chain;
  database->lookup_certificate_issuer = lookup_issuer;
  database->lookup_certificates_issued_by = lookup_issued_by;
  database->create_certificate_handle = create_handle;
  database->lookup_certificate_for_handle = lookup_for_handle;
}

static void nolu_tls_database_init(NoluTlsDatabase* self) {
  self->system = nullptr;
  self->extra = nullptr;
}

namespace nolu::platform::gtk {

Result<GTlsDatabase*> tls_database_with_extra_ca(const std::string& pem_file) {
  GTlsDatabase* system = g_tls_backend_get_default_database(g_tls_backend_get_default());
  if (!system) return make_error("no system certificate store");
  GError* error = nullptr;
  GTlsDatabase* extra = g_tls_file_database_new(pem_file.c_str(), &error);
  if (!extra) {
    std::string text = pem_file + ": " + (error ? error->message : "unreadable CA file");
    g_clear_error(&error);
    // The system store is not yet owned by any object, so this path has to release it.
    g_object_unref(system);
    return make_error(text);
  }
  // From here the new object owns both references, and the caller owns the object.
  auto* self = static_cast<NoluTlsDatabase*>(g_object_new(nolu_tls_database_get_type(), nullptr));
  self->system = system;
  self->extra = extra;
  return reinterpret_cast<GTlsDatabase*>(self);
}

}  // namespace nolu::platform::gtk
