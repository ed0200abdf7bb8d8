// Exact JSON form of conversion results.
#include "pipeline/serialize.h"

#include <stdexcept>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/secret.h"

namespace quelmora {
namespace {

using nlohmann::json;

// Converts results and worker tasks to JSON values and MessagePack bytes and back. Each to_json
// overload has a reader that asks for the same keys, so a field added on one side has to be added
// on the other. encode_result goes through to_json; decode_result feeds the bytes to
// BoundedBuilder, which builds the document while counting values and depth, and only then hands
// it to processed_file_from_json. Tasks skip the builder and wipe the password held in their
// intermediate JSON.
template <class T, class F>
json opt(const std::optional<T>& v, F f) {
    return v ? f(*v) : json(nullptr);
}

json dec(const std::optional<Decimal>& d) {
    return opt(d, [](const Decimal& x) { return json(x.to_string()); });
}
json date(const std::optional<Date>& d) {
    return opt(d, [](const Date& x) { return json(iso_date(x)); });
}
json text(const std::optional<std::string>& s) {
    return opt(s, [](const std::string& x) { return json(x); });
}
json count(const std::optional<long long>& n) {
    return opt(n, [](long long x) { return json(x); });
}

// Three cases stay apart: a null gives nullopt, a missing key makes at() throw, and text that
// Decimal cannot parse throws with the key's name.
std::optional<Decimal> get_dec(const json& j, const char* k) {
    const auto& v = j.at(k);
    if (v.is_null()) return std::nullopt;
    auto d = Decimal::parse(v.get<std::string>());
    if (!d) throw std::runtime_error(std::string("importe mal formado en ") + k);
    return d;
}
std::optional<Date> get_date(const json& j, const char* k) {
    const auto& v = j.at(k);
    if (v.is_null()) return std::nullopt;
    auto d = parse_iso_date(v.get<std::string>());
    if (!d) throw std::runtime_error(std::string("fecha mal formada en ") + k);
    return d;
}
std::optional<std::string> get_text(const json& j, const char* k) {
    const auto& v = j.at(k);
    if (v.is_null()) return std::nullopt;
    return v.get<std::string>();
}
std::optional<long long> get_count(const json& j, const char* k) {
    const auto& v = j.at(k);
    if (v.is_null()) return std::nullopt;
    return v.get<long long>();
}

json to_json(const Transaction& t) {
    // Braces holding only string-keyed pairs become a JSON object; optional fields are written as
    // null rather than left out, since the reader looks them up with at().
    return {{"fecha", iso_date(t.fecha)}, {"descripcion", t.descripcion}, {"cargo", dec(t.cargo)},
            {"abono", dec(t.abono)},      {"saldo", dec(t.saldo)},         {"referencia", text(t.referencia)},
            {"tipo", text(t.tipo)},       {"fecha_liq", date(t.fecha_liq)}};
}

Transaction transaction_from_json(const json& j) {
    Transaction t;
    t.fecha = *get_date(j, "fecha");
    t.descripcion = j.at("descripcion").get<std::string>();
    t.cargo = get_dec(j, "cargo");
    t.abono = get_dec(j, "abono");
    t.saldo = get_dec(j, "saldo");
    t.referencia = get_text(j, "referencia");
    t.tipo = get_text(j, "tipo");
    t.fecha_liq = get_date(j, "fecha_liq");
    return t;
}

json to_json(const Account& a) {
    // Started as an array so that an account without movements is written as [] rather than null.
    json movs = json::array();
    for (const auto& t : a.movimientos) movs.push_back(to_json(t));
    return {{"nombre_producto", a.nombre_producto}, {"numero_cuenta", text(a.numero_cuenta)},
            {"clabe", text(a.clabe)},               {"moneda", a.moneda},
            {"es_credito", a.es_credito},           {"saldo_anterior", dec(a.saldo_anterior)},
            {"saldo_final", dec(a.saldo_final)},    {"movimientos", movs},
            {"total_cargos", dec(a.total_cargos)},  {"total_abonos", dec(a.total_abonos)},
            {"num_cargos", count(a.num_cargos)},    {"num_abonos", count(a.num_abonos)}};
}

Account account_from_json(const json& j) {
    Account a;
    a.nombre_producto = j.at("nombre_producto").get<std::string>();
    a.numero_cuenta = get_text(j, "numero_cuenta");
    a.clabe = get_text(j, "clabe");
    a.moneda = j.at("moneda").get<std::string>();
    a.es_credito = j.at("es_credito").get<bool>();
    a.saldo_anterior = get_dec(j, "saldo_anterior");
    a.saldo_final = get_dec(j, "saldo_final");
    for (const auto& t : j.at("movimientos")) a.movimientos.push_back(transaction_from_json(t));
    a.total_cargos = get_dec(j, "total_cargos");
    a.total_abonos = get_dec(j, "total_abonos");
    a.num_cargos = get_count(j, "num_cargos");
    a.num_abonos = get_count(j, "num_abonos");
    return a;
}

json to_json(const std::vector<PalabraOcr>& palabras) {
    json out = json::array();
    for (const auto& p : palabras)
        out.push_back({{"pagina", p.pagina}, {"leido", p.leido}, {"texto", p.texto}, {"confianza", p.confianza}});
    return out;
}

std::vector<PalabraOcr> palabras_from_json(const json& j) {
    std::vector<PalabraOcr> out;
    // The braces fill PalabraOcr by position: leido and texto are both strings, so swapping those
    // members would compile and exchange their contents.
    for (const auto& p : j)
        out.push_back({p.at("pagina").get<int>(), p.at("leido").get<std::string>(), p.at("texto").get<std::string>(),
                       p.at("confianza").get<int>()});
    return out;
}

json to_json(const std::optional<LecturaOcr>& l) {
    // Null means no OCR reading at all; a reading with nothing corrected or doubtful is an object
    // with two empty lists.
    if (!l) return nullptr;
    return {{"paginas", l->paginas}, {"corregidas", to_json(l->corregidas)}, {"dudosas", to_json(l->dudosas)}};
}

std::optional<LecturaOcr> lectura_from_json(const json& j) {
    // Looked up with find, so a missing key counts as null here, unlike the fields read through
    // at().
    auto it = j.find("lectura_ocr");
    if (it == j.end() || it->is_null()) return std::nullopt;
    return LecturaOcr{it->at("paginas").get<int>(), palabras_from_json(it->at("corregidas")),
                      palabras_from_json(it->at("dudosas"))};
}

json to_json(const Statement& s) {
    json cuentas = json::array();
    for (const auto& a : s.cuentas) cuentas.push_back(to_json(a));
    return {{"banco", s.banco},
            {"titular", text(s.titular)},
            {"rfc", text(s.rfc)},
            {"periodo_inicio", date(s.periodo_inicio)},
            {"periodo_fin", date(s.periodo_fin)},
            {"fecha_corte", date(s.fecha_corte)},
            {"sucursal", text(s.sucursal)},
            {"no_cliente", text(s.no_cliente)},
            {"cuentas", cuentas},
            {"archivo_origen", text(s.archivo_origen)},
            {"lectura_ocr", to_json(s.lectura_ocr)}};
}

Statement statement_from_json(const json& j) {
    Statement s;
    s.banco = j.at("banco").get<std::string>();
    s.titular = get_text(j, "titular");
    s.rfc = get_text(j, "rfc");
    s.periodo_inicio = get_date(j, "periodo_inicio");
    s.periodo_fin = get_date(j, "periodo_fin");
    s.fecha_corte = get_date(j, "fecha_corte");
    s.sucursal = get_text(j, "sucursal");
    s.no_cliente = get_text(j, "no_cliente");
    for (const auto& a : j.at("cuentas")) s.cuentas.push_back(account_from_json(a));
    s.archivo_origen = get_text(j, "archivo_origen");
    s.lectura_ocr = lectura_from_json(j);
    return s;
}

json to_json(const ValidationResult& v) {
    json cuentas = json::array();
    for (const auto& c : v.cuentas) cuentas.push_back({{"cuenta", c.cuenta}, {"ok", c.ok}, {"issues", c.issues}});
    return {{"score", v.score}, {"nivel", v.nivel}, {"cuentas", cuentas}};
}

ValidationResult validation_from_json(const json& j) {
    ValidationResult v;
    v.score = j.at("score").get<int>();
    v.nivel = j.at("nivel").get<std::string>();
    for (const auto& c : j.at("cuentas"))
        v.cuentas.push_back({c.at("cuenta").get<std::string>(), c.at("ok").get<bool>(),
                             c.at("issues").get<std::vector<std::string>>()});
    return v;
}

}  // namespace

json to_json(const ProcessedFile& r) {
    return {{"pdf", r.pdf},
            {"statement", r.statement ? to_json(*r.statement) : json(nullptr)},
            {"validation", r.validation ? to_json(*r.validation) : json(nullptr)},
            {"error", text(r.error)},
            {"scanned", r.scanned},
            {"encrypted", r.encrypted},
            {"read_by_ocr", r.read_by_ocr}};
}

ProcessedFile processed_file_from_json(const json& j) {
    ProcessedFile r;
    r.pdf = j.at("pdf").get<std::string>();
    if (!j.at("statement").is_null()) r.statement = statement_from_json(j.at("statement"));
    if (!j.at("validation").is_null()) r.validation = validation_from_json(j.at("validation"));
    r.error = get_text(j, "error");
    r.scanned = j.at("scanned").get<bool>();
    r.encrypted = j.at("encrypted").get<bool>();
    // A missing key counts as false; the other keys are required.
    r.read_by_ocr = j.value("read_by_ocr", false);
    return r;
}

std::string encode_result(const ProcessedFile& r) {
    std::string out;
    json::to_msgpack(to_json(r), out);
    return out;
}

namespace {

// Builds the JSON form of a MessagePack text like json::from_msgpack, but
// refuses to go deeper than MAX_RESULT_DEPTH (the reader descends one call per
// level, so depth is stack) or past MAX_RESULT_VALUES values (memory).
class BoundedBuilder {
public:
    // With exceptions off, the DOM parser reports a syntax error by returning false, which
    // decode_result turns into its own message.
    explicit BoundedBuilder(json& root) : dom_(root, /*allow_exceptions=*/false) {}

    // Each event is counted first, and && stops a refused one before it reaches the DOM; returning
    // false also ends the parse.
    bool null() { return value() && dom_.null(); }
    bool boolean(bool v) { return value() && dom_.boolean(v); }
    bool number_integer(json::number_integer_t v) { return value() && dom_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return value() && dom_.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& s) { return value() && dom_.number_float(v, s); }
    bool string(json::string_t& v) { return value() && dom_.string(v); }
    bool binary(json::binary_t& v) { return value() && dom_.binary(v); }
    // Keys use up the budget as well: a movement costs 1 for its object, 8 for keys and 8 for
    // fields, 17 in all.
    bool key(json::string_t& k) { return value() && dom_.key(k); }
    // size_t(-1) is the library's mark for an unknown size, so the DOM parser does not check the
    // declared n itself; open has already done so.
    bool start_object(std::size_t n) { return open(n) && dom_.start_object(std::size_t(-1)); }
    bool start_array(std::size_t n) { return open(n) && dom_.start_array(std::size_t(-1)); }
    bool end_object() {
        --depth_;
        return dom_.end_object();
    }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t at, const std::string& token, const Exception& ex) {
        return dom_.parse_error(at, token, ex);
    }

    const char* refusal() const { return refusal_; }

private:
    bool value() {
        if (++values_ <= MAX_RESULT_VALUES) return true;
        refusal_ = "con demasiados valores";
        return false;
    }
    // Opening a container costs one value, and its declared n is compared with the whole budget,
    // while the contents are still counted one by one. A top-level map declaring 1,500,000 scalar
    // entries passes here, but after the opening value and two per entry, the value of the
    // millionth entry is number 2,000,001 and is refused.
    bool open(std::size_t n) {
        if (!value()) return false;
        // A declared size larger than what is left of the budget cannot be honest.
        if (n != std::size_t(-1) && n > MAX_RESULT_VALUES) {
            refusal_ = "que declara un tamaño imposible";
            return false;
        }
        // Only containers add depth. A result's movement is the sixth (result, statement, cuentas,
        // account, movimientos, movement); the 33rd nested level is refused.
        if (++depth_ <= MAX_RESULT_DEPTH) return true;
        refusal_ = "anidada a demasiada profundidad";
        return false;
    }

    // Writes into the json given to the constructor, which must outlive the builder.
    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::size_t depth_ = 0;
    std::size_t values_ = 0;
    const char* refusal_ = nullptr;
};

}  // namespace

ProcessedFile decode_result(std::string_view bytes) {
    json doc;
    BoundedBuilder builder(doc);
    // The final true asks for strict parsing: bytes left over after the document make it fail.
    bool ok = json::sax_parse(bytes.begin(), bytes.end(), &builder, nlohmann::detail::input_format_t::msgpack, true);
    // Tested before ok, because a refusal also makes sax_parse return false and would be reported
    // as invalid MessagePack.
    if (builder.refusal()) throw MalformedAnswer(builder.refusal());
    if (!ok) throw MalformedAnswer("que no es MessagePack válido");
    // Valid MessagePack can still lack a key, hold a wrong type or a malformed date; all such
    // exceptions become one MalformedAnswer, without the inner detail.
    try {
        return processed_file_from_json(doc);
    } catch (const std::exception&) {
        throw MalformedAnswer("sin la forma de un resultado");
    }
}

std::string encode_task(const WorkerTask& task) {
    json j = {{"path", task.path}, {"banco", text(task.banco)}, {"password", text(task.password)}, {"ocr", task.ocr}};
    std::string out;
    json::to_msgpack(j, out);
    // get_ref reaches the string inside j, where get would wipe a copy; the type test skips a
    // null, as written when the task has no password.
    if (j["password"].is_string()) wipe(j["password"].get_ref<std::string&>());
    return out;
}

WorkerTask decode_task(std::string_view bytes) {
    json j = json::from_msgpack(bytes.begin(), bytes.end());
    // Filled by position: banco and password have the same type, so reordering those members would
    // compile and swap them. Both keys must be present, null if unused, while a missing ocr means
    // false.
    WorkerTask task{j.at("path").get<std::string>(), get_text(j, "banco"), get_text(j, "password"),
                    j.value("ocr", false)};
    // The key exists by now, since get_text would have thrown, so operator[] adds nothing.
    if (j["password"].is_string()) wipe(j["password"].get_ref<std::string&>());
    return task;
}

}  // namespace quelmora
