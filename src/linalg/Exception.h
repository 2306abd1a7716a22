#ifndef TOLVAR_EXCEPTION_H
#define TOLVAR_EXCEPTION_H

#include <string>

namespace Tolvar
{

/** Root of the core's error hierarchy. It deliberately does not derive from
 *  std::exception: the R boundary catches it by name and turns the message
 *  into an R error. Messages read
 *  "Error in <operation>(<arguments>)\nWhat: <condition>". */
class Exception
{
  public:
    Exception() : msg_("Exception error.") {}
    explicit Exception(std::string const& msg) : msg_(msg) {}
    virtual ~Exception() {}
    virtual std::string const& error() const { return msg_; }

    /** Builds the conventional message; `arguments` is already joined by ",". */
    static std::string format(std::string const& operation, std::string const& arguments,
                              std::string const& condition)
    { return "Error in " + operation + "(" + arguments + ")\nWhat: " + condition; }

  private:
    std::string msg_;
};

#define TOLVAR_DERIVED_EXCEPTION(Name, Base)                                  \
  class Name : public Base                                                    \
  {                                                                           \
    public:                                                                   \
      Name() : Base() {}                                                      \
      explicit Name(std::string const& msg) : Base(msg) {}                    \
      Name(std::string const& operation, std::string const& arguments,        \
           std::string const& condition)                                      \
        : Base(Exception::format(operation, arguments, condition)) {}         \
  };

TOLVAR_DERIVED_EXCEPTION(logic_error, Exception)
TOLVAR_DERIVED_EXCEPTION(runtime_error, Exception)
TOLVAR_DERIVED_EXCEPTION(out_of_range, logic_error)
TOLVAR_DERIVED_EXCEPTION(domain_error, logic_error)
TOLVAR_DERIVED_EXCEPTION(length_error, logic_error)
TOLVAR_DERIVED_EXCEPTION(invalid_argument, logic_error)
TOLVAR_DERIVED_EXCEPTION(range_error, runtime_error)
TOLVAR_DERIVED_EXCEPTION(overflow_error, runtime_error)
TOLVAR_DERIVED_EXCEPTION(underflow_error, runtime_error)
// Thrown by a host's interrupt check to end a computation early: the user
// asked to stop. The R boundary turns it into R's interrupt, not an error.
TOLVAR_DERIVED_EXCEPTION(Interrupted, runtime_error)

#undef TOLVAR_DERIVED_EXCEPTION

} // namespace Tolvar

#endif
