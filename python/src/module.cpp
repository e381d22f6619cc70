// The Python module lyrcorr: the correlation library for flow scripts.
//
// Every call resolves its proxies first (PyObjects.h), so nothing a script does can reach a
// deleted or unloaded object; library exceptions become lyrcorr.Error subclasses of the same
// names, carrying the library's text. Query results are built as lists here, in one call.
// Runs under the interpreter lock, which keeps each database to one thread at a time.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "PyDatabase.h"
#include "PyObjects.h"

namespace py = pybind11;
using namespace lyrpy;

namespace {

// ---- exceptions -------------------------------------------------------------------------

PyObject* g_error = nullptr;
// Filled in once by RegisterExceptions when the module is imported; Translate hands it every
// StaleObject, so it is null only before registration.
PyObject* g_stale = nullptr;

// Pairs a library exception's class name with the Python class made for it; type stays null until
// RegisterExceptions reaches that entry.
struct LibraryException {
  const char* name;
  PyObject* type;
};
// The library's classes, by name; index order matches the catch chain in Translate.
LibraryException g_library[] = {
    {"DuplicateObjectFound", nullptr},  {"SrcAndDstIdentical", nullptr},
    {"InvalidSrcItem", nullptr},        {"InvalidDstItem", nullptr},
    {"IncorrectPropertyAccessor", nullptr}, {"IncorrectPropertyType", nullptr},
    {"PropertyDoesNotExist", nullptr},  {"CannotDeleteTopContainer", nullptr},
    {"CannotReadDatabase", nullptr},    {"CannotWriteDatabase", nullptr},
    {"InvalidDatabaseFormat", nullptr}, {"DatabaseIsReadonly", nullptr},
    {"InvalidDirection", nullptr},      {"BadExpression", nullptr},
    {"InvalidRequest", nullptr},
};

// The library's description without the line end it carries for its own reports.
std::string Text(const Fen::Exception& error) {
  // The description is copied into a std::string so that the trailing line ends can be trimmed in
  // place.
  std::string text = error.getDescription();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // A description made only of line ends comes back empty.
  return text;
}

// The index picks the Python class from g_library, so it must be the entry position of the caught
// class: Raise(6, e) raises lyrcorr.PropertyDoesNotExist, which is also a KeyError.
void Raise(int index, const Fen::Exception& error) {
  PyErr_SetString(g_library[index].type, Text(error).c_str());
}

// pybind11 calls this with each C++ exception that leaves a bound function; it rethrows the
// pending exception so that the catch chain below can match it by type.
void Translate(std::exception_ptr pending) {
  namespace E = Lyr_CorrException;
  try {
    // Exceptions that match none of the handlers below, such as py::value_error, leave this
    // function unchanged, so pybind11 passes them on to the translators registered before this one
    // and to its built-in ones.
    std::rethrow_exception(pending);
  } catch (const StaleObject& error) {
    // StaleObject comes from the proxies' Get(); its what() text becomes the message of
    // lyrcorr.StaleObjectError.
    PyErr_SetString(g_stale, error.what());
  } catch (const E::DuplicateObjectFound& e) { Raise(0, e);
  } catch (const E::SrcAndDstIdentical& e) { Raise(1, e);
  } catch (const E::InvalidSrcItem& e) { Raise(2, e);
  } catch (const E::InvalidDstItem& e) { Raise(3, e);
  } catch (const E::IncorrectPropertyAccessor& e) { Raise(4, e);
  } catch (const E::IncorrectPropertyType& e) { Raise(5, e);
  } catch (const E::PropertyDoesNotExist& e) { Raise(6, e);
  } catch (const E::CannotDeleteTopContainer& e) { Raise(7, e);
  } catch (const E::CannotReadDatabase& e) { Raise(8, e);
  } catch (const E::CannotWriteDatabase& e) { Raise(9, e);
  } catch (const E::InvalidDatabaseFormat& e) { Raise(10, e);
  } catch (const E::DatabaseIsReadonly& e) { Raise(11, e);
  } catch (const E::InvalidDirection& e) { Raise(12, e);
  } catch (const E::BadExpression& e) { Raise(13, e);
  } catch (const E::InvalidRequest& e) { Raise(14, e);
  } catch (const Fen::Exception& error) {
    // Caught last, so each specific class above is tried first; any other library exception
    // becomes the base lyrcorr.Error with the library's trimmed text.
    PyErr_SetString(g_error, Text(error).c_str());
  }
}

// Creates a Python exception class, publishes it as a module attribute and returns the class; the
// caller keeps the returned pointer in a global for Translate to use.
PyObject* NewException(py::module_& m, const char* name, const char* doc, PyObject* bases,
                       PyObject* dict = nullptr) {
  // The qualified name gives the class the module lyrcorr and the bare name, so for example
  // "InvalidRequest" shows up as lyrcorr.InvalidRequest in tracebacks.
  std::string qualified = std::string("lyrcorr.") + name;
  // bases may be one class or a tuple of classes; dict, when given, seeds the class namespace.
  PyObject* type = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, bases, dict);
  // A null result leaves the Python error set; error_already_set carries it out of module
  // initialisation, so the import fails.
  if (!type) throw py::error_already_set();
  // Makes the class reachable as lyrcorr.<name>, so scripts can write except lyrcorr.Error.
  m.add_object(name, py::handle(type));
  return type;
}

// Error must exist before the others because every other class lists it as a base; the translator
// is registered only after all classes are made.
void RegisterExceptions(py::module_& m) {
  // Error derives from Exception, so a plain except Exception also catches library failures.
  g_error = NewException(m, "Error", "Base of every error of the correlation library.", PyExc_Exception);
  // The tuple is kept in a named variable so that it lives until the call below has read it.
  py::tuple staleBases = py::make_tuple(py::handle(g_error));
  // Because StaleObjectError derives from Error, one except lyrcorr.Error covers deleted and
  // closed objects as well.
  g_stale = NewException(m, "StaleObjectError",
                         "The object was deleted, or its database was closed.", staleBases.ptr());
  // Each of the 15 table entries gets its class here, in table order, with Error as the first
  // base.
  for (LibraryException& entry : g_library) {
    // Only PropertyDoesNotExist gets the extra base and the __str__ override; every other entry
    // gets an empty namespace.
    bool missing = std::string(entry.name) == "PropertyDoesNotExist";
    // A missing property is also a KeyError, as for a dict, but keeps the library's text
    // as its str() (KeyError would quote it).
    py::tuple bases = missing ? py::make_tuple(py::handle(g_error), py::handle(PyExc_KeyError))
                              : py::make_tuple(py::handle(g_error));
    // Passed to the class creation as its namespace; left empty for all but the property case.
    py::dict dict;
    // The lookup order of the new class is itself, Error, KeyError, ..., and Error defines no
    // __str__ of its own, so KeyError's would win; putting Exception's __str__ in the class's own
    // namespace makes it come first.
    if (missing) dict["__str__"] = py::handle(PyExc_Exception).attr("__str__");
    // Gives, for example, "The library's InvalidDirection failure." as the class docstring.
    std::string doc = std::string("The library's ") + entry.name + " failure.";
    // From here on Raise can use this entry.
    entry.type = NewException(m, entry.name, doc.c_str(), bases.ptr(), dict.ptr());
  }
  // Registered last, so every class Translate refers to already exists when the first exception is
  // translated.
  py::register_exception_translator(&Translate);
}

// ---- argument words ------------------------------------------------------------------

Lyr_CorrItem::DELETE_MODE ItemDeleteMode(const std::string& mode) {
  // The words are compared exactly, so "Keep" or " keep" fall through to the ValueError.
  if (mode == "keep") return Lyr_CorrItem::KEEP_RELATIONSHIPS;
  if (mode == "orphaned") return Lyr_CorrItem::DELETE_ORPHANED_RELATIONSHIPS;
  if (mode == "orphaned_outgoing") return Lyr_CorrItem::DELETE_ORPHANED_OUTGOING;
  if (mode == "orphaned_incoming") return Lyr_CorrItem::DELETE_ORPHANED_INCOMING;
  // The message lists every accepted word and repeats the rejected one, for example not "all".
  throw py::value_error("mode must be \"keep\", \"orphaned\", \"orphaned_outgoing\" or "
                        "\"orphaned_incoming\", not \"" + mode + "\"");
}

// Converts the map() argument word to the library's direction; the keyword default is
// "src_to_dst".
Lyr_CorrImplicitRelationship::DIRECTION Direction(const std::string& direction) {
  if (direction == "src_to_dst") return Lyr_CorrImplicitRelationship::SRC_TO_DST;
  if (direction == "dst_to_src") return Lyr_CorrImplicitRelationship::DST_TO_SRC;
  if (direction == "both") return Lyr_CorrImplicitRelationship::BIDIRECTIONAL;
  throw py::value_error("direction must be \"src_to_dst\", \"dst_to_src\" or \"both\", not \"" +
                        direction + "\"");
}

// Reverse of Direction for Mapping.direction; any value other than the two one-way directions,
// BIDIRECTIONAL included, is reported as "both".
const char* DirectionWord(uint32_t direction) {
  switch (direction) {
    case Lyr_CorrImplicitRelationship::SRC_TO_DST: return "src_to_dst";
    case Lyr_CorrImplicitRelationship::DST_TO_SRC: return "dst_to_src";
    default: return "both";
  }
}

// An object of another database would leave a pointer into it behind.
void SameDatabase(const DbPtr& db, const DbPtr& other, const char* what) {
  // Compares the shared database pointers: two separate lyrcorr.open calls on one file make two
  // PyDatabase objects, so their objects are still refused here.
  if (db != other) throw py::value_error(std::string(what) + " belongs to another database");
}

// ---- lists ---------------------------------------------------------------------------
//
// Python code can run whenever Python objects are made (a collection calls finalizers, and a
// finalizer may delete, flush or close). So a result is first turned into proxies in C++,
// while the library's lists and pointers are still valid, and only then into Python objects.

template <class Proxy>
py::list ToList(const std::vector<Proxy>& proxies) {
  // The list is sized up front and filled by index; each py::cast is where Python code may run,
  // which is why the proxies already exist by then.
  py::list result(proxies.size());
  // Each element becomes a Python object wrapping one proxy, which keeps its database pointer with
  // it.
  for (std::size_t i = 0; i < proxies.size(); ++i) result[i] = py::cast(proxies[i]);
  return result;
}

// Works for any library list that has size() and yields item pointers, const or not.
template <class List>
py::list ItemList(const DbPtr& db, const List& items) {
  // Proxies are made while the library's list and pointers are still valid.
  std::vector<Item> proxies;
  // reserve sizes the vector once, so push_back never reallocates while the loop runs.
  proxies.reserve(items.size());
  // Item::Of takes a non-const pointer, so pointers from const lists are cast; Of records the
  // handle and the generation current at this moment.
  for (auto* item : items) proxies.push_back(Item::Of(db, const_cast<Lyr_CorrItem*>(item)));
  // Only now, with every proxy built, are Python objects made.
  return ToList(proxies);
}

// Same scheme as ItemList, for explicit relationships; Of records handle and generation.
template <class List>
py::list RelationshipList(const DbPtr& db, const List& rels) {
  // Holds the proxies until the library's list no longer matters.
  std::vector<Relationship> proxies;
  proxies.reserve(rels.size());
  for (auto* rel : rels) {
    // The const_cast lets lists of const pointers be passed as well.
    proxies.push_back(Relationship::Of(db, const_cast<Lyr_CorrExplicitRelationship*>(rel)));
  }
  // Python objects are made only after the loop above is done.
  return ToList(proxies);
}

// Unlike the item and relationship lists, the elements must already convert to a non-const
// container pointer.
template <class List>
py::list ContainerList(const DbPtr& db, const List& containers) {
  // Each Container proxy shares the database's record for that container, so two proxies of one
  // container compare equal.
  std::vector<Container> proxies;
  proxies.reserve(containers.size());
  // Container::Of asks the database for the record of each container before any Python object
  // exists.
  for (Lyr_CorrContainer* each : containers) proxies.push_back(Container::Of(db, each));
  // Wrapping in Python objects happens last, after all records are fetched.
  return ToList(proxies);
}

// Mapping proxies are built from the database's records, like containers.
template <class List>
py::list MappingList(const DbPtr& db, const List& mappings) {
  // The vector takes every proxy before the first Python object is created.
  std::vector<Mapping> proxies;
  proxies.reserve(mappings.size());
  // Each element must convert to a non-const mapping pointer.
  for (Lyr_CorrImplicitRelationship* each : mappings) proxies.push_back(Mapping::Of(db, each));
  // Same ordering as the other list builders: proxies first, Python objects after.
  return ToList(proxies);
}

// ---- lookup by absolute name -----------------------------------------------------------

void CheckAbsolute(const std::string& path) {
  // An empty string and a relative name such as "rtl/a" are both rejected before any lookup.
  if (path.empty() || path[0] != '/') {
    // The parenthesis tells the caller what an absolute name looks like.
    throw py::value_error("'" + path + "' is not an absolute name (it starts with \"/\")");
  }
}

// "/", "/a/b/" and "/a/b" all name containers.
Lyr_CorrContainer* FindContainer(Lyr_CorrMgr& mgr, const std::string& path) {
  // The name is checked before anything is added, so "" is refused rather than turned into "/".
  CheckAbsolute(path);
  // The lookup is always given the trailing-slash form: "/a/b" becomes "/a/b/", while "/" and
  // "/a/b/" pass as they are.
  return Lyr_CorrLookup::FindContainer(mgr, path.back() == '/' ? path : path + "/");
}

// A null return means no such item; the binding turns it into None.
Lyr_CorrItem* FindItem(Lyr_CorrMgr& mgr, const std::string& path) {
  // Only the leading slash is checked; the rest of the name is handed to the lookup unchanged.
  CheckAbsolute(path);
  // Item names are looked up as given, with no slash added.
  return Lyr_CorrLookup::FindItem(mgr, path);
}

// ---- lineage and search ------------------------------------------------------------

// A lineage answer; its items are proxies like any other.
struct Lineage {
  // Filled with (Item, hops, word) tuples in the order the library's graph lists its nodes.
  py::list nodes;
  // Filled with (source, derived, kind) tuples in the graph's edge order.
  py::list edges;
  // Copied from the library's graph; false unless the graph reports a cut.
  bool truncated = false;
};

// Converts the lineage() argument word; the keyword default is "both".
Lyr_CorrLineage::Direction LineageDirection(const std::string& direction) {
  if (direction == "up") return Lyr_CorrLineage::UP;
  if (direction == "down") return Lyr_CorrLineage::DOWN;
  if (direction == "both") return Lyr_CorrLineage::BOTH;
  // Any other word, including an empty one, is rejected before the walk starts.
  throw py::value_error("direction must be \"up\", \"down\" or \"both\", not \"" + direction + "\"");
}

// Nodes reached upstream or downstream get their word; any other direction value, such as that of
// the start node, is reported as "start".
const char* NodeWord(Lyr_CorrLineage::Direction direction) {
  switch (direction) {
    case Lyr_CorrLineage::UP: return "up";
    case Lyr_CorrLineage::DOWN: return "down";
    default: return "start";
  }
}

// Turns an optional non-negative count into a limit: None gives the largest size_t, meaning no
// limit in practice; 0 passes through; -1 raises ValueError naming the argument.
std::size_t Limit(const std::optional<long long>& value, const char* what) {
  // Casting -1 to size_t gives its largest value.
  if (!value) return static_cast<std::size_t>(-1);
  if (*value < 0) throw py::value_error(std::string(what) + " must not be negative");
  // For example the default depth 3 gives maxHops 3.
  return static_cast<std::size_t>(*value);
}

// Walks the graph in one library call, then turns the result into two Python lists.
Lineage MakeLineage(const DbPtr& db, const Item& start, const std::string& direction,
                    const std::optional<long long>& depth, const std::optional<long long>& maxNodes) {
  // Checked before the start item is resolved, so an item of another database is refused even when
  // it is still live.
  SameDatabase(db, start.db, "the item");
  Lyr_CorrLineage::Options options;
  options.direction = LineageDirection(direction);
  // Both limits are checked before the walk, so a negative value raises before any work is done.
  options.maxHops = Limit(depth, "depth");
  options.maxNodes = Limit(maxNodes, "max_nodes");
  // start.Get() raises StaleObjectError for a deleted item or a closed database before the walk
  // begins.
  Lyr_CorrLineage::Graph graph = Lyr_CorrLineage::GetLineage(start.Get(), options);
  // Proxies first, Python objects after (see the lists above).
  std::vector<Item> nodeItems, from, to;
  // nodeItems[i] belongs to graph.nodes[i]; the loop below pairs them by index, so both must stay
  // in step.
  for (const auto& node : graph.nodes) nodeItems.push_back(Item::Of(db, const_cast<Lyr_CorrItem*>(node.item)));
  // from[i] and to[i] are the ends of graph.edges[i], pushed together so the three sequences keep
  // one length.
  for (const auto& edge : graph.edges) {
    from.push_back(Item::Of(db, const_cast<Lyr_CorrItem*>(edge.from)));
    to.push_back(Item::Of(db, const_cast<Lyr_CorrItem*>(edge.to)));
  }
  // Building the Python lists starts only after all proxies exist.
  Lineage result;
  // Set first, so the answer carries the cut flag whatever the lists hold.
  result.truncated = graph.truncated;
  // graph is still alive here, so hops and direction can be read from it by the same index.
  for (std::size_t i = 0; i < nodeItems.size(); ++i) {
    result.nodes.append(py::make_tuple(nodeItems[i], graph.nodes[i].hops,
                                       NodeWord(graph.nodes[i].direction)));
  }
  // Each edge yields one tuple; the kind is "implicit" only for IMPLICIT edges, all others read
  // "explicit".
  for (std::size_t i = 0; i < from.size(); ++i) {
    result.edges.append(py::make_tuple(from[i], to[i],
                                       graph.edges[i].kind == Lyr_CorrLineage::IMPLICIT ? "implicit" : "explicit"));
  }
  // The Lineage holds Python lists only, so it no longer depends on the library's graph.
  return result;
}

// Builds one search query from the arguments, validates them and runs it from the top container.
py::list Find(const DbPtr& db, const std::string& pattern, bool containers,
              const std::optional<std::string>& prop, const py::object& value,
              const std::optional<long long>& limit) {
  Lyr_CorrSearch::Query query;
  // The pattern is passed on as given; the wildcard rules belong to the library.
  query.pattern = pattern;
  // None means no limit, the same convention as in lineage.
  query.limit = Limit(limit, "limit");
  // With value None there is no value test, though prop alone still filters by the presence of the
  // property.
  if (!value.is_none()) {
    // A value without a property name has nothing to compare with, so it is refused.
    if (!prop) throw py::value_error("value needs prop");
    // str is tested first; a str value asks for a string match.
    if (py::isinstance<py::str>(value)) {
      query.matchString = true;
      query.stringValue = value.cast<std::string>();
    } else if (py::isinstance<py::int_>(value)) {
      int overflow = 0;
      // The overflow flag is set when the number does not fit a long long; the range check below
      // narrows it further to 32 bits.
      long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
      // For example 2**31 = 2147483648 is refused, while -2**31 and 2**31 - 1 are accepted.
      if (overflow != 0 || number < INT32_MIN || number > INT32_MAX) {
        throw py::value_error("value: property values are signed 32-bit");
      }
      query.matchInt = true;
      query.intValue = static_cast<int>(number);
    } else {
      // Floats, None inside containers and any other type are refused with TypeError.
      throw py::type_error("value is int or str");
    }
  }
  // The property name is set even without a value, so prop alone restricts to objects carrying it.
  if (prop) query.property = *prop;
  // Searches always start at "/", whatever the pattern.
  Lyr_CorrContainer* top = db->Mgr().GetTopContainer();
  // The library's result is turned into proxies before any Python object is made.
  if (containers) return ContainerList(db, Lyr_CorrSearch::FindContainers(top, query));
  return ItemList(db, Lyr_CorrSearch::FindItems(top, query));
}

// ---- properties ---------------------------------------------------------------------

py::object PropertyValue(const Lyr_CorrObject* object, const std::string& name) {
  // The map is read only to learn the stored type; the value itself comes from the typed getters.
  const Lyr_CorrPropertyMap& map = object->GetProperties();
  auto found = map.find(name);
  // Only a present, string-typed property goes to the string getter; any other stored type goes to
  // the int getter.
  if (found != map.end() && found->second.GetType() == Lyr_CorrPropertyValue::PROPERTY_STRING) {
    // The library string is copied into a std::string before the Python str is made.
    std::string text = object->GetProperty_String(name).c_str();
    return py::str(text);
  }
  // Absent names fall through to the library, which raises PropertyDoesNotExist.
  return py::int_(object->GetProperty_INT32(name));
}

// The Python type decides the stored type: str is stored as a string, int as a signed 32-bit
// integer.
void SetPropertyValue(Lyr_CorrObject* object, const std::string& name, const py::handle& value) {
  // str is tested before int, so a str is never checked against the integer range.
  if (py::isinstance<py::str>(value)) {
    object->SetProperty_String(name, value.cast<std::string>());
    return;
  }
  if (py::isinstance<py::int_>(value)) {
    int overflow = 0;
    // As in Find, an int beyond long long sets overflow, and the bounds check keeps the value
    // within signed 32 bits.
    long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    // For example 3000000000 is refused, while -2147483648 is stored.
    if (overflow != 0 || number < INT32_MIN || number > INT32_MAX) {
      throw py::value_error("property '" + name + "': integer values are signed 32-bit");
    }
    object->SetProperty_INT32(name, static_cast<int>(number));
    return;
  }
  // Reached for float, None, bytes and any other type; bool has already passed as int.
  throw py::type_error("property '" + name + "': values are int or str");
}

// Converts one map entry for keys, values, items and repr; every type other than string is read as
// INT32.
py::object DictValue(const Lyr_CorrPropertyValue& value) {
  if (value.GetType() == Lyr_CorrPropertyValue::PROPERTY_STRING) {
    return py::str(value.GetString().c_str());
  }
  return py::int_(value.GetINT32());
}

// ---- representations -------------------------------------------------------------

template <class Proxy>
const DbPtr& Db(const Proxy& proxy) { return proxy.db; }
// Properties holds one of the four proxies, so its database is taken from whichever one is in the
// variant.
const DbPtr& Db(const Properties& p) {
  return std::visit([](const auto& owner) -> const DbPtr& { return owner.db; }, p.owner);
}

// Resolves the proxy once; a stale proxy still gets a repr that tells a deleted object from a
// closed database.
template <class Proxy, class Describe>
std::string Repr(const char* kind, const Proxy& proxy, Describe describe) {
  try {
    // For example an item gives "<lyrcorr.Item '/rtl/a'>".
    return std::string("<lyrcorr.") + kind + " " + describe(proxy.Get()) + ">";
  } catch (const StaleObject&) {
    // An open database means the object itself was deleted: "<lyrcorr.Item (deleted)>"; otherwise
    // "<lyrcorr.Item (closed)>".
    return std::string("<lyrcorr.") + kind + (Db(proxy)->IsOpen() ? " (deleted)>" : " (closed)>");
  }
}

// Equality (the same object of the same database), hash and repr of an object proxy.
template <class Proxy, class Describe>
void DefIdentity(py::class_<Proxy>& cls, const char* kind, Describe describe) {
  // Comparing with an object of another type gives False instead of a cast error, because the type
  // test comes first.
  cls.def("__eq__", [](const Proxy& a, const py::object& b) {
       // Uses the proxy's operator==: handle and generation for items and relationships, the
       // shared record for containers and mappings, so equal proxies also hash equal.
       return py::isinstance<Proxy>(b) && a == b.cast<const Proxy&>();
     })
      .def("__hash__", &Proxy::Hash)
      .def("__repr__", [kind, describe](const Proxy& p) { return Repr(kind, p, describe); });
}

// Wraps an absolute name in single quotes: "/rtl/a" becomes "'/rtl/a'"; quotes inside the name are
// left as they are.
std::string Quoted(const Fen::StringBase<char>& text) { return "'" + std::string(text.c_str()) + "'"; }

// Formats a list of item pointers like a Python list of quoted paths.
template <class List>
std::string Paths(const List& items) {
  // An empty list gives "[]".
  std::string text = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    // A separator goes before every element but the first, giving for example "['/a', '/b']".
    if (i) text += ", ";
    text += Quoted(items[i]->GetAbsoluteName());
  }
  // The closing bracket is added even for an empty list.
  return text + "]";
}

// ---- open ----------------------------------------------------------------------------

DbPtr Open(const py::object& pathArg, const std::string& mode) {
  // Exactly "r" or "w"; "rw" or "R" raise ValueError.
  if (mode != "r" && mode != "w") {
    throw py::value_error("mode must be \"r\" (read-only) or \"w\" (read-write), not \"" + mode + "\"");
  }
  // Stays empty when path is None, which selects a database held in memory.
  std::string path;
  if (!pathArg.is_none()) {
    // Accepts str, bytes or any os.PathLike and returns a new reference, or null with a Python
    // error set.
    PyObject* fs = PyOS_FSPath(pathArg.ptr());
    if (!fs) throw py::error_already_set();
    // reinterpret_steal takes over that reference so it is released; the result, str or bytes, is
    // converted to std::string.
    path = py::reinterpret_steal<py::object>(fs).cast<std::string>();
  }
  // The existence check applies only to read-only opens of a file; "w" and in-memory opens skip
  // it.
  if (!path.empty() && mode == "r") {
    // The library would hand out an empty graph for a missing file; a script that
    // mistyped a name should hear about it.
    struct stat info;
    // Only whether stat succeeds matters; the information it fills in is not used.
    if (stat(path.c_str(), &info) != 0) {
      // The errno of stat picks the Python class, so a missing file raises FileNotFoundError
      // naming the path.
      PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
      throw py::error_already_set();
    }
  }
  // An empty path gives an in-memory database; read-only is set only for mode "r".
  return std::make_shared<PyDatabase>(path, mode == "r");
}

}  // namespace

// Registers the exception classes, declares all classes, then attaches their methods.
PYBIND11_MODULE(lyrcorr, m) {
  // The module docstring describes the objects the module hands out and the errors they raise
  // after deletion or close.
  m.doc() =
      "Correlation (traceability) databases of libLyr_Corr: containers, items, explicit\n"
      "relationships (db.relate), container mappings (db.map) and the tracing queries.\n\n"
      "Objects handed out stay safe to hold: after their deletion or the database's close\n"
      "every use raises StaleObjectError; after flush_all they are found again.";
  // Exceptions and the translator exist before any bound function can run.
  RegisterExceptions(m);

  // DbPtr is the holder, so the Python Database object and every proxy share one database object,
  // and the bound lambdas receive that pointer.
  py::class_<PyDatabase, DbPtr> database(m, "Database",
      "An open correlation database; made by lyrcorr.open. Also a context manager: leaving\n"
      "the block closes the database without committing.");
  // All classes are declared before any method is bound, so signatures such as Database.top ->
  // Container show Python names in their docstrings.
  py::class_<Container> container(m, "Container",
      "A named container: holds child containers and items. The top container is \"/\".");
  // Item objects are Item proxies, holding a handle and a generation rather than a pointer.
  py::class_<Item> item(m, "Item", "A named item of a container, linked by relationships.");
  // Relationship objects are proxies of explicit relationships.
  py::class_<Relationship> relationship(m, "Relationship",
      "An explicit relationship: a set of source items that produced a set of derived items.");
  // Mapping objects are proxies of implicit relationships, shared through their records.
  py::class_<Mapping> mapping(m, "Mapping",
      "An implicit relationship: items beneath the source container correspond, by path and\n"
      "name, to items beneath the destination container.");
  // Lineage answers carry Python lists only, so they stay readable after a close.
  py::class_<Lineage> lineage(m, "Lineage",
      "The lineage subgraph around an item (Database.lineage): nodes, edges, truncated.");
  // A Properties object only names its owner; each operation resolves the owner again.
  py::class_<Properties> properties(m, "Properties",
      "The properties of an object, a dict-like view: str names, int (signed 32-bit) or str values.");

  // Both arguments have defaults, so open() alone gives a read-only in-memory database.
  m.def("open", &Open, py::arg("path") = py::none(), py::arg("mode") = "r",
        "open(path=None, mode=\"r\") -> Database\n\n"
        "Opens the database file at path. mode \"r\": read-only (the file must exist);\n"
        "\"w\": read-write, the file is created when missing. path None or \"\": a database\n"
        "held in memory (it cannot be committed).");

  // ---- Database ----
  database
      .def_property_readonly("top", [](const DbPtr& db) {
        // The top container is looked up fresh on each access; each result is a new proxy that
        // compares equal to earlier ones.
        return Container::Of(db, db->Mgr().GetTopContainer());
      }, "The top container \"/\".")
      .def("item", [](const DbPtr& db, const std::string& path) -> py::object {
        // The absolute-name check happens here, so a relative name raises ValueError instead of
        // returning None.
        Lyr_CorrItem* found = FindItem(db->Mgr(), path);
        // Not found is None, not an exception.
        return found ? py::cast(Item::Of(db, found)) : py::object(py::none());
      }, py::arg("path"), "item(path) -> Item | None: the item of an absolute name like \"/rtl/a\".")
      .def("container", [](const DbPtr& db, const std::string& path) -> py::object {
        // "/rtl" and "/rtl/" find the same container, since FindContainer adds the slash.
        Lyr_CorrContainer* found = FindContainer(db->Mgr(), path);
        // None when no container has that name.
        return found ? py::cast(Container::Of(db, found)) : py::object(py::none());
      }, py::arg("path"),
         "container(path) -> Container | None: the container of an absolute name like \"/rtl/\".")
      .def("relate", [](const DbPtr& db, const std::vector<Item>& sources,
                        const std::vector<Item>& derived) {
        // Every item is checked and resolved before anything is created, so a stale or foreign
        // item raises while the database is still unchanged.
        std::vector<Lyr_CorrItem*> src, dst;
        // SameDatabase runs before Get(), so an item of another database is refused even if it was
        // deleted.
        for (const Item& i : sources) { SameDatabase(db, i.db, "a source item"); src.push_back(i.Get()); }
        // The derived items are resolved the same way, after all sources.
        for (const Item& i : derived) { SameDatabase(db, i.db, "a derived item"); dst.push_back(i.Get()); }
        // The first item of each list goes to the creation call; an empty list passes null, which
        // gives a one-sided relationship.
        Lyr_CorrExplicitRelationship* rel = db->Mgr().CreateExplicitRelationship(
            src.empty() ? nullptr : src[0], dst.empty() ? nullptr : dst[0]);
        // The remaining items are added one by one, after the relationship exists.
        try {
          // Starts at index 1 because src[0] was already given at creation.
          for (std::size_t i = 1; i < src.size(); ++i) rel->AddSrcItem(src[i]);
          // dst[0] was likewise given at creation.
          for (std::size_t i = 1; i < dst.size(); ++i) rel->AddDstItem(dst[i]);
        } catch (...) {
          // All or nothing: a relationship that was refused half-way does not stay behind.
          rel->Delete();
          // The original exception is rethrown after the delete, so the script sees the library's
          // reason, such as DuplicateObjectFound.
          throw;
        }
        // Built only after every add has succeeded.
        return Relationship::Of(db, rel);
      }, py::arg("sources"), py::arg("derived"),
         "relate(sources, derived) -> Relationship: records that the derived items were made\n"
         "from the source items. One list may be empty (a one-sided relationship).")
      .def("map", [](const DbPtr& db, const Container& src, const Container& dst, bool create,
                     const std::string& direction, std::optional<std::string> pattern,
                     std::optional<std::string> replacement) {
        // Both containers must come from this database before either is resolved.
        SameDatabase(db, src.db, "the source container");
        // The destination is checked after the source.
        SameDatabase(db, dst.db, "the destination container");
        // A pattern or replacement of None is passed as null, meaning no name rewrite; the
        // direction word is checked within this call.
        Lyr_CorrImplicitRelationship* made = db->Mgr().CreateImplicitRelationship(
            src.Get(), dst.Get(), create, Direction(direction),
            pattern ? pattern->c_str() : nullptr, replacement ? replacement->c_str() : nullptr);
        // The mapping's record comes from the database, so later proxies of this mapping compare
        // equal to this one.
        return Mapping::Of(db, made);
      }, py::arg("src"), py::arg("dst"), py::arg("create") = false,
         py::arg("direction") = "src_to_dst", py::arg("pattern") = py::none(),
         py::arg("replacement") = py::none(),
         "map(src, dst, create=False, direction=\"src_to_dst\", pattern=None, replacement=None)\n"
         "-> Mapping: items beneath src correspond to items beneath dst by path and name, the\n"
         "name rewritten by the regular expression pattern and replacement when given. With\n"
         "create, missing counterparts are created when a query walks across.")
      .def("lineage", &MakeLineage, py::arg("item"), py::arg("direction") = "both",
           py::arg("depth") = 3, py::arg("max_nodes") = py::none(),
           "lineage(item, direction=\"both\", depth=3, max_nodes=None) -> Lineage: the items\n"
           "upstream (\"up\"), downstream (\"down\") or both ways from item, breadth-first, at\n"
           "most depth hops away (None: no limit) and at most max_nodes nodes with the start\n"
           "item. Walks like the queries but never creates counterparts.")
      .def("find", &Find, py::arg("pattern"), py::arg("containers") = false,
           py::arg("prop") = py::none(), py::arg("value") = py::none(),
           py::arg("limit") = py::none(),
           "find(pattern, containers=False, prop=None, value=None, limit=None) -> list: the items\n"
           "(or, with containers, the containers) whose absolute names match the wildcard\n"
           "pattern (\"*\" within a name, \"**\" across containers; a pattern not starting with\n"
           "\"/\" is taken below \"/\"), sorted by absolute name; with prop only those carrying\n"
           "that property, with value only those where it equals value (int or str).")
      .def_property_readonly("mappings", [](const DbPtr& db) {
        // The library's list is turned into Mapping proxies before any Python object is made.
        return MappingList(db, db->Data().GetImplicitRelationships());
      }, "Every mapping of the database, in order of creation.")
      .def("commit", [](const DbPtr& db) { db->Mgr().Commit(); },
           "Saves the changes to the file. Raises DatabaseIsReadonly for a read-only database\n"
           "or one held in memory.")
      .def("flush_all", [](const DbPtr& db) { db->Mgr().FlushAll(); },
           "Writes item lists and pools back and drops them from memory, without committing.\n"
           "Objects held by the script are found again on their next use.")
      .def_property_readonly("modified", [](const DbPtr& db) { return db->Mgr().IsModified(); },
                             "True when there are changes not committed.")
      .def_property_readonly("path", [](const DbPtr& db) -> py::object {
        // An in-memory database has an empty path, reported as None rather than "".
        if (db->GetPath().empty()) return py::none();
        // The stored path is returned as a str.
        return py::str(db->GetPath());
      }, "The file's path; None for a database held in memory.")
      .def_property_readonly("read_only", &PyDatabase::IsReadOnly, "True when opened with mode \"r\".")
      .def_property_readonly("closed", [](const DbPtr& db) { return !db->IsOpen(); },
                             "True after close().")
      .def("close", &PyDatabase::Close,
           "Closes the database without committing. Objects of it raise StaleObjectError from\n"
           "then on. Closing twice does nothing.")
      .def("__enter__", [](const DbPtr& db) { return db; })
      .def("__exit__", [](const DbPtr& db, py::args) { db->Close(); return false; })
      .def("__repr__", [](const DbPtr& db) {
        // For example "<lyrcorr.Database 'flow.db' r>" or "<lyrcorr.Database in memory w>".
        std::string where = db->GetPath().empty() ? "in memory" : "'" + db->GetPath() + "'";
        // A closed database shows "closed" in place of its mode.
        std::string state = !db->IsOpen() ? "closed" : db->IsReadOnly() ? "r" : "w";
        // The closed or mode word comes last.
        return "<lyrcorr.Database " + where + " " + state + ">";
      });

  // ---- Container ----
  container
      .def_property_readonly("name", [](const Container& c) { return std::string(c.Get()->GetName().c_str()); },
                             "The container's own name; \"/\" for the top container.")
      .def_property_readonly("path", [](const Container& c) {
        // Read afresh from the library on each access.
        return std::string(c.Get()->GetAbsoluteName().c_str());
      }, "The absolute name, ending in \"/\": \"/\", \"/rtl/\", \"/rtl/sub/\".")
      .def_property_readonly("parent", [](const Container& c) -> py::object {
        // Only the top container has no parent.
        Lyr_CorrContainer* parent = c.Get()->GetParent();
        // The parent is wrapped with the child's database pointer.
        return parent ? py::cast(Container::Of(c.db, parent)) : py::object(py::none());
      }, "The parent container; None for the top container.")
      .def_property_readonly("properties", [](const Container& c) { c.Get(); return Properties{c}; },
                             "The container's properties (dict-like).")
      .def("create_container", [](const Container& c, const std::string& name) {
        // The library's error for a name in use becomes lyrcorr.DuplicateObjectFound.
        return Container::Of(c.db, c.Get()->CreateContainer(name));
      }, py::arg("name"), "create_container(name) -> Container. Raises DuplicateObjectFound.")
      .def("create_item", [](const Container& c, const std::string& name) {
        // The new item is wrapped at once, recording its current generation.
        return Item::Of(c.db, c.Get()->CreateItem(name));
      }, py::arg("name"), "create_item(name) -> Item. Raises DuplicateObjectFound.")
      .def("item", [](const Container& c, const std::string& name) -> py::object {
        // Looks only among this container's direct items; the name is not an absolute name.
        Lyr_CorrItem* found = c.Get()->FindItem(name);
        // None when this container has no item of that name.
        return found ? py::cast(Item::Of(c.db, found)) : py::object(py::none());
      }, py::arg("name"), "item(name) -> Item | None: the item of that name in this container.")
      .def("container", [](const Container& c, const std::string& name) -> py::object {
        // Looks only among direct children.
        Lyr_CorrContainer* found = c.Get()->FindContainer(name);
        // None when there is no child of that name.
        return found ? py::cast(Container::Of(c.db, found)) : py::object(py::none());
      }, py::arg("name"), "container(name) -> Container | None: the child of that name.")
      .def_property_readonly("items", [](const Container& c) { return ItemList(c.db, c.Get()->GetItems()); },
                             "The items, sorted by name (byte-wise).")
      .def_property_readonly("containers", [](const Container& c) {
        // A fresh list on each access; changing it does not change the container.
        return ContainerList(c.db, c.Get()->GetContainers());
      }, "The child containers, in the order they were created.")
      .def_property_readonly("outgoing_mappings", [](const Container& c) {
        // Mappings whose source is this container, turned into proxies first.
        return MappingList(c.db, c.Get()->GetOutgoingRelationships());
      }, "Mappings whose source is this container.")
      .def_property_readonly("incoming_mappings", [](const Container& c) {
        // Mappings whose destination is this container, turned into proxies first.
        return MappingList(c.db, c.Get()->GetIncomingRelationships());
      }, "Mappings whose destination is this container.")
      .def("delete", [](const Container& c, const std::string& mode) {
        // The same four words as Item.delete are accepted; the cast keeps the numeric value, so
        // each word selects the container enumerator with the value of the item one.
        Lyr_CorrContainer::DELETE_MODE deleteMode =
            static_cast<Lyr_CorrContainer::DELETE_MODE>(ItemDeleteMode(mode));
        // The container is resolved before deletion, so deleting twice raises StaleObjectError.
        c.db->DeleteContainer(c.Get(), deleteMode);
      }, py::arg("mode") = "keep",
         "delete(mode=\"keep\"): deletes the container with everything beneath it; mode as for\n"
         "Item.delete. Raises CannotDeleteTopContainer for \"/\".");
  // For example "<lyrcorr.Container '/rtl/'>".
  DefIdentity(container, "Container", [](Lyr_CorrContainer* x) { return Quoted(x->GetAbsoluteName()); });

  // ---- Item ----
  item
      .def_property_readonly("name", [](const Item& i) { return std::string(i.Get()->GetName().c_str()); },
                             "The item's name within its container.")
      .def_property_readonly("path", [](const Item& i) {
        // The container's path plus the item's name, read afresh each time.
        return std::string(i.Get()->GetAbsoluteName().c_str());
      }, "The absolute name: the container's path and the name, \"/rtl/a\".")
      .def_property_readonly("parent", [](const Item& i) { return Container::Of(i.db, i.Get()->GetParent()); },
                             "The container of the item.")
      .def_property_readonly("properties", [](const Item& i) { i.Get(); return Properties{i}; },
                             "The item's properties (dict-like).")
      .def("sources", [](const Item& i, const std::optional<Container>& in,
                         const std::optional<Container>& beneath) {
        // Checked before anything is resolved, so the error comes even for a stale item.
        if (in && beneath) throw py::value_error("give in_ or beneath, not both");
        // The start item is resolved first; a deleted start raises StaleObjectError before the
        // container arguments are checked.
        Lyr_CorrItem* start = i.Get();
        // With in_, only items in that container are searched; beneath is not used.
        if (in) {
          SameDatabase(i.db, in->db, "the container");
          // The result list is turned into proxies before any Python object is made.
          return ItemList(i.db, Lyr_CorrAlgo::FindSourcesInContainer(start, in->Get()));
        }
        // The scope is either the given container or, by default, the top container, so every
        // upstream item can match.
        Lyr_CorrContainer* scope = nullptr;
        if (beneath) {
          SameDatabase(i.db, beneath->db, "the container");
          scope = beneath->Get();
        } else {
          // Without beneath the whole database is searched.
          scope = i.db->Mgr().GetTopContainer();
        }
        // The search runs beneath the chosen scope container.
        return ItemList(i.db, Lyr_CorrAlgo::FindSourcesBeneathContainer(start, scope));
      }, py::arg("in_") = py::none(), py::arg("beneath") = py::none(),
         "sources(in_=None, beneath=None) -> list[Item]: the items upstream, transitively:\n"
         "those in the container in_, or beneath the container beneath (\"/\" when neither).\n"
         "Each item once, in order of first meeting; never the item itself.")
      .def("derived", [](const Item& i, const std::optional<Container>& beneath) {
        // The start item is resolved before the scope is chosen.
        Lyr_CorrItem* start = i.Get();
        // As in sources, the scope defaults to the top container.
        Lyr_CorrContainer* scope = nullptr;
        if (beneath) {
          SameDatabase(i.db, beneath->db, "the container");
          scope = beneath->Get();
        } else {
          scope = i.db->Mgr().GetTopContainer();
        }
        // The search runs beneath the chosen scope; results become proxies first.
        return ItemList(i.db, Lyr_CorrAlgo::FindDerivedBeneathContainer(start, scope));
      }, py::arg("beneath") = py::none(),
         "derived(beneath=None) -> list[Item]: the items downstream, transitively, beneath the\n"
         "container beneath (\"/\" when None).")
      .def("immediate_sources", [](const Item& i) {
        // One step upstream only, not transitive.
        return ItemList(i.db, Lyr_CorrAlgo::GetImmediateSources(i.Get()));
      }, "immediate_sources() -> list[Item]: the sources of the item's incoming relationships.")
      .def("immediate_derived", [](const Item& i) {
        // One step downstream only.
        return ItemList(i.db, Lyr_CorrLineage::GetImmediateDerived(i.Get()));
      }, "immediate_derived() -> list[Item]: the derived items of the item's outgoing\n"
         "relationships (or what its container's mappings map it to, when it has none).")
      .def_property_readonly("incoming", [](const Item& i) {
        // Relationships in which this item is derived, as proxies.
        return RelationshipList(i.db, i.Get()->GetIncomingRelationships());
      }, "The relationships in which the item is derived.")
      .def_property_readonly("outgoing", [](const Item& i) {
        // Relationships in which this item is a source, as proxies.
        return RelationshipList(i.db, i.Get()->GetOutgoingRelationships());
      }, "The relationships in which the item is a source.")
      .def("rename", [](const Item& i, const std::string& name) {
        // Resolved first, so renaming a deleted item raises StaleObjectError.
        Lyr_CorrItem* it = i.Get();
        // The rename is done by the parent container, which finds the item by its current name.
        it->GetParent()->RenameItem(it->GetName(), name);
      }, py::arg("name"),
         "rename(name): gives the item a new name in its container. Raises DuplicateObjectFound.")
      .def("delete", [](const Item& i, const std::string& mode) {
        // The mode word is checked within this call; an unknown word raises ValueError.
        i.db->DeleteItem(i.Get(), ItemDeleteMode(mode));
      }, py::arg("mode") = "keep",
         "delete(mode=\"keep\"): removes the item. Relationships that die with it: \"keep\"\n"
         "none; \"orphaned\" those left without sources or derived items; \"orphaned_outgoing\"\n"
         "outgoing ones whose only source it was; \"orphaned_incoming\" incoming ones whose only\n"
         "derived item it was.");
  // For example "<lyrcorr.Item '/rtl/a'>".
  DefIdentity(item, "Item", [](Lyr_CorrItem* x) { return Quoted(x->GetAbsoluteName()); });

  // ---- Relationship ----
  relationship
      .def_property_readonly("sources", [](const Relationship& r) {
        // The relationship's source items, read at each access.
        return ItemList(r.db, r.Get()->GetSrcItems());
      }, "The source items.")
      .def_property_readonly("derived", [](const Relationship& r) {
        // The relationship's derived items, read at each access.
        return ItemList(r.db, r.Get()->GetDstItems());
      }, "The derived items.")
      .def_property_readonly("properties", [](const Relationship& r) { r.Get(); return Properties{r}; },
                             "The relationship's properties (dict-like).")
      .def("delete", [](const Relationship& r) { r.db->DeleteRelationship(r.Get()); },
           "delete(): removes the relationship from its items and destroys it.");
  // Shows the sources and derived items as quoted path lists, for example "<lyrcorr.Relationship
  // ['/a'] -> ['/b', '/c']>".
  DefIdentity(relationship, "Relationship", [](Lyr_CorrExplicitRelationship* x) {
    // A one-sided relationship shows "[]" on its empty side.
    return Paths(x->GetSrcItems()) + " -> " + Paths(x->GetDstItems());
  });

  // ---- Mapping ----
  mapping
      .def_property_readonly("source", [](const Mapping& x) {
        // The source container, as a proxy sharing this database.
        return Container::Of(x.db, x.Get()->GetSrcContainer());
      }, "The source container.")
      .def_property_readonly("destination", [](const Mapping& x) {
        // The destination container, as a proxy sharing this database.
        return Container::Of(x.db, x.Get()->GetDstContainer());
      }, "The destination container.")
      .def_property_readonly("direction", [](const Mapping& x) {
        // Two-way mappings and any other value read "both".
        return DirectionWord(x.Get()->GetDirection());
      }, "\"src_to_dst\", \"dst_to_src\" or \"both\".")
      .def_property_readonly("create", [](const Mapping& x) { return x.Get()->CanCreateItems(); },
                             "True when walking across creates missing counterparts.")
      .def_property_readonly("pattern", [](const Mapping& x) -> py::object {
        // A null expression means no rewrite and becomes None.
        const char* text = x.Get()->GetSrcExpression();
        // The text is copied into a std::string before the Python str is made.
        return text ? py::cast(std::string(text)) : py::object(py::none());
      }, "The regular expression of the name rewrite, or None.")
      .def_property_readonly("replacement", [](const Mapping& x) -> py::object {
        // Read the same way as pattern.
        const char* text = x.Get()->GetDstExpression();
        // Null becomes None.
        return text ? py::cast(std::string(text)) : py::object(py::none());
      }, "The replacement of the name rewrite, or None.")
      .def_property_readonly("properties", [](const Mapping& x) { x.Get(); return Properties{x}; },
                             "The mapping's properties (dict-like).")
      .def("delete", [](const Mapping& x) { x.db->DeleteMapping(x.Get()); },
           "delete(): removes the mapping from its containers and destroys it.");
  // Names both containers, for example "<lyrcorr.Mapping '/rtl/' -> '/gate/'>".
  DefIdentity(mapping, "Mapping", [](Lyr_CorrImplicitRelationship* r) {
    // The source container comes first, the destination after the arrow.
    return Quoted(r->GetSrcContainer()->GetAbsoluteName()) + " -> " +
           Quoted(r->GetDstContainer()->GetAbsoluteName());
  });

  // ---- Lineage ----
  lineage
      .def_readonly("nodes", &Lineage::nodes,
                    "[(Item, hops, \"start\" | \"up\" | \"down\")], breadth-first, the start first.")
      .def_readonly("edges", &Lineage::edges,
                    "[(source Item, derived Item, \"explicit\" | \"implicit\")], each once.")
      .def_readonly("truncated", &Lineage::truncated,
                    "True when depth or max_nodes left out an item or an edge.")
      .def("__repr__", [](const Lineage& l) {
        // For example "<lyrcorr.Lineage 5 nodes, 4 edges, truncated>".
        return "<lyrcorr.Lineage " + std::to_string(py::len(l.nodes)) + " nodes, " +
               std::to_string(py::len(l.edges)) + " edges" + (l.truncated ? ", truncated>" : ">");
      });

  // ---- Properties ----
  // Whole-map answers copy the map before making Python objects (see the lists above).
  properties
      .def("__getitem__", [](const Properties& p, const std::string& name) {
        // A missing name raises PropertyDoesNotExist, which is also a KeyError, so dict-style
        // except KeyError works.
        return PropertyValue(p.Get(), name);
      })
      .def("get", [](const Properties& p, const std::string& name, const py::object& fallback) {
        // Resolved once, so the presence test and the read use the same object.
        const Lyr_CorrObject* object = p.Get();
        // The default is returned as passed, without conversion.
        return object->HasProperty(name) ? PropertyValue(object, name) : fallback;
      }, py::arg("name"), py::arg("default") = py::none(),
         "get(name, default=None): the value, or default when there is no such property.")
      .def("__setitem__", [](const Properties& p, const std::string& name, const py::object& value) {
        // The owner is resolved first, so writing to a deleted object raises StaleObjectError.
        SetPropertyValue(p.Get(), name, value);
      })
      .def("__delitem__", [](const Properties& p, const std::string& name) {
        // Resolved once for both the test and the delete.
        Lyr_CorrObject* object = p.Get();
        // A missing name raises a plain KeyError here, not the library's PropertyDoesNotExist.
        if (!object->HasProperty(name)) throw py::key_error(name);
        // Reached only when the property exists.
        object->DestroyProperty(name);
      })
      .def("__contains__", [](const Properties& p, const py::object& name) {
        // The type test comes first, so a non-str key gives False without resolving the owner,
        // while a str key on a stale object raises StaleObjectError.
        return py::isinstance<py::str>(name) && p.Get()->HasProperty(name.cast<std::string>());
      })
      .def("__len__", [](const Properties& p) { return p.Get()->GetProperties().size(); })
      .def("keys", [](const Properties& p) {
        // The map is taken by value, so later changes to the object do not change this list.
        Lyr_CorrPropertyMap map = p.Get()->GetProperties();
        py::list result;
        // Names keep the map's order.
        for (const auto& entry : map) result.append(py::str(entry.first.c_str()));
        return result;
      }, "The names, in byte order.")
      .def("__iter__", [](const Properties& p) {
        // Iterates over a list made from a copy, so properties set or deleted while iterating do
        // not affect the loop.
        Lyr_CorrPropertyMap map = p.Get()->GetProperties();
        py::list result;
        for (const auto& entry : map) result.append(py::str(entry.first.c_str()));
        // Returns an iterator over that list, not over the object's live properties.
        return py::iter(result);
      })
      .def("values", [](const Properties& p) {
        // Copy of the map, read in the same order as keys().
        Lyr_CorrPropertyMap map = p.Get()->GetProperties();
        py::list result;
        // Each value converted by its stored type.
        for (const auto& entry : map) result.append(DictValue(entry.second));
        return result;
      }, "The values, in the order of the names.")
      .def("items", [](const Properties& p) {
        // Copy of the map; each pair is built from one entry, so names and values stay matched.
        Lyr_CorrPropertyMap map = p.Get()->GetProperties();
        py::list result;
        for (const auto& entry : map) {
          // The value is converted as in values().
          result.append(py::make_tuple(py::str(entry.first.c_str()), DictValue(entry.second)));
        }
        // The pairs come in the map's name order.
        return result;
      }, "(name, value) pairs, in byte order of the names.")
      .def("__repr__", [](const Properties& p) {
        // Declared before the try so it can be filled inside it and used after it.
        Lyr_CorrPropertyMap map;
        try {
          // Only this call can find the owner stale; the copy leaves the library before Python
          // objects are made.
          map = p.Get()->GetProperties();
        } catch (const StaleObject&) {
          // An open database means the owner was deleted: "<lyrcorr.Properties (deleted)>";
          // otherwise "(closed)".
          return std::string("<lyrcorr.Properties (") + (Db(p)->IsOpen() ? "deleted)>" : "closed)>");
        }
        py::dict dict;
        // A Python dict is built only to reuse its repr.
        for (const auto& entry : map) dict[py::str(entry.first.c_str())] = DictValue(entry.second);
        // For example "<lyrcorr.Properties {'a': 1, 'b': 'x'}>".
        return "<lyrcorr.Properties " + std::string(py::repr(dict)) + ">";
      });
}
