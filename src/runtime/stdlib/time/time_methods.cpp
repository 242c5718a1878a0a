// The methods of Time objects. Every one first reads the receiver's state,
// parses its zone and takes the reading of its instant there, so those
// errors come first whatever the method.

#include "runtime/stdlib/time/time_library.h"
#include "runtime/stdlib/time/time_objects.h"

#include <cmath>
#include <fmt/format.h>

namespace tevo::stdlib::time {

namespace {

// One Time method call with the receiver read.
struct TimeCall {
    // These members refer to objects owned by time_entry or its caller, so a TimeCall is good for
    // one method run and must not be stored.
    NativeCall& call;
    // Seconds since 1970 in UTC, with any fraction of a second kept.
    double epoch;
    std::string_view zone_name; // as the receiver stores it
    const Zone& zone;
    const Zone::Reading& reading;

    const WallParts& parts() const { return reading.parts; }
    NativeRuntime& runtime() const { return call.runtime; }
    Positional& arguments() const { return call.positional(); }
};

using TimeMethod = Result<Value> (*)(TimeCall&);

// The method is a template argument, so each one becomes a plain NativeEntry that the table can
// hold without extra data. State, zone and reading are locals here and outlive the call to the
// method, which borrows them.
template <TimeMethod method>
Result<Value> time_entry(NativeCall& call) {
    TimeState state = TRY(time_parts(*call.state));
    Zone zone = TRY(Zone::parse(state.zone_name));
    Zone::Reading reading = TRY(zone.read(state.epoch));
    TimeCall time{call, state.epoch, state.zone_name, zone, reading};
    return method(time);
}

Value number(double value) {
    return Value::number(value);
}

// ---- Fields of the reading ----

Result<Value> epoch(TimeCall& t) {
    return number(t.epoch);
}
Result<Value> year(TimeCall& t) {
    return number(t.parts().year);
}
Result<Value> mon(TimeCall& t) {
    return number(t.parts().month);
}
Result<Value> day_of_month(TimeCall& t) {
    return number(TRY(local_day_of_month_for_display(t.parts())));
}
Result<Value> hour(TimeCall& t) {
    return number(t.parts().hour);
}
Result<Value> min(TimeCall& t) {
    return number(t.parts().minute);
}
Result<Value> sec(TimeCall& t) {
    return number(t.parts().second);
}
// Gives the abbreviated name; the number of the month is mon.
Result<Value> month(TimeCall& t) {
    return Value::string(month_abbr(t.parts().month));
}
Result<Value> day(TimeCall& t) {
    return Value::string(TRY(local_weekday_abbr(t.parts())));
}
// The last two digits, zero-padded: 2005 gives "05".
Result<Value> yy(TimeCall& t) {
    return Value::string(fmt::format("{:02}", t.parts().year % 100));
}
Result<Value> day_of_week(TimeCall& t) {
    return number(TRY(local_weekday_number(t.parts())));
}
Result<Value> day_of_year(TimeCall& t) {
    return number(TRY(local_day_of_year(t.parts())));
}
// Belongs with week_year, not year: local_week returns the number together with the year it is
// counted in, and the two must come from the same result.
Result<Value> week(TimeCall& t) {
    return number(TRY(local_week(t.parts())).week);
}
Result<Value> week_year(TimeCall& t) {
    return number(TRY(local_week(t.parts())).year);
}
Result<Value> julian(TimeCall& t) {
    return number(julian_day(t.parts()));
}
Result<Value> leap_year(TimeCall& t) {
    return Value::boolean(is_leap_year(t.parts().year));
}
Result<Value> month_last_day(TimeCall& t) {
    return number(TRY(local_month_last_day(t.parts().year, t.parts().month)));
}
// The offset in force at this instant, so one zone can give different values in summer and winter.
Result<Value> tzoffset(TimeCall& t) {
    return number(t.reading.offset);
}

// ---- Texts of the reading ----

Result<Value> date_text(TimeCall& t) {
    // Padding is a minimum width: the year 987 prints as "0987", and a longer year is not cut.
    const WallParts& p = t.parts();
    return Value::string(fmt::format("{:04}-{:02}-{:02}", p.year, p.month, p.day));
}

Result<Value> time_text(TimeCall& t) {
    // Whole seconds only; a fraction in the epoch isn't shown.
    const WallParts& p = t.parts();
    return Value::string(fmt::format("{:02}:{:02}:{:02}", p.hour, p.minute, p.second));
}

// The separator of hms, ymd, mdy and dmy: the default, or the one
// argument rendered.
Result<std::string> optional_text_arg(NativeRuntime& runtime, std::string_view method,
                                      const Positional& arguments, char default_character) {
    // The count is checked before anything is rendered, and the message carries the method name
    // the script used.
    TRY(expect_count_worded(arguments.size(), 0, 1,
                            [&] { return fmt::format("{}() expects 0 or 1 argument", method); }));
    if (arguments.empty())
        return std::string(1, default_character);
    // The rendered text is used whole, so a separator may have several characters or none: with an
    // empty one, 09:05:07 gives "090507".
    return runtime.render_value(arguments[0]);
}

std::string two_digits(uint32_t value) {
    return fmt::format("{:02}", value);
}
std::string four_digits(int32_t value) {
    return fmt::format("{:04}", value);
}

// Three fields of the reading joined by the method's separator.
Result<Value> joined(TimeCall& t, char default_separator, const std::string (&fields)[3]) {
    // Passing the called name lets four methods share this code and still report errors under
    // their own names. The fields are temporaries of the caller, alive until this call returns.
    std::string separator =
        TRY(optional_text_arg(t.runtime(), t.call.name, t.arguments(), default_separator));
    return Value::string(
        fmt::format("{}{}{}{}{}", fields[0], separator, fields[1], separator, fields[2]));
}

// At 9:05:07 the default gives "09:05:07". The caller fixes the order of the fields; joined only
// puts the separator between them.
Result<Value> hms(TimeCall& t) {
    const WallParts& p = t.parts();
    return joined(t, ':', {two_digits(p.hour), two_digits(p.minute), two_digits(p.second)});
}

Result<Value> ymd(TimeCall& t) {
    const WallParts& p = t.parts();
    return joined(t, '-', {four_digits(p.year), two_digits(p.month), two_digits(p.day)});
}

// Month first; dmy below differs only in putting the day first, so 5 January 2024 is "01-05-2024"
// here and "05-01-2024" there.
Result<Value> mdy(TimeCall& t) {
    const WallParts& p = t.parts();
    return joined(t, '-', {two_digits(p.month), two_digits(p.day), four_digits(p.year)});
}

Result<Value> dmy(TimeCall& t) {
    const WallParts& p = t.parts();
    return joined(t, '-', {two_digits(p.day), two_digits(p.month), four_digits(p.year)});
}

Result<Value> cdate(TimeCall& t) {
    const WallParts& p = t.parts();
    // The day is padded with a space, not a zero, so the 5th takes as much room as the 15th and
    // the text after it stays aligned. The zone isn't part of the text.
    return Value::string(fmt::format("{} {} {:>2} {:02}:{:02}:{:02} {}", TRY(local_weekday_abbr(p)),
                                     month_abbr(p.month), TRY(local_day_of_month_for_display(p)),
                                     p.hour, p.minute, p.second, p.year));
}

Result<Value> datetime(TimeCall& t) {
    // The pattern writes no offset, so Times in different zones can give the same text for
    // different instants. The table uses this method for to_String as well.
    return Value::string(format_strftime(t.zone, t.reading, "%Y-%m-%dT%H:%M:%S"));
}

Result<Value> strftime(TimeCall& t) {
    TRY(expect_count(t.call, 1));
    // The pattern is rendered to text first, so an argument that isn't a string is accepted if it
    // can be rendered.
    std::string pattern = TRY(t.runtime().render_value(t.arguments()[0]));
    return Value::string(format_strftime(t.zone, t.reading, pattern));
}

Result<Value> format(TimeCall& t) {
    TRY(expect_count(t.call, 1));
    // The argument is handed on as it is, without rendering, so format_with can tell a format
    // object from a text. It gets the stored zone name and the epoch, not the reading taken here.
    return format_with(t.arguments()[0], t.zone_name, t.epoch);
}

Result<Value> rfc3339(TimeCall& t) {
    return Value::string(format_rfc3339(t.reading));
}

Result<Value> rfc5322(TimeCall& t) {
    TRY(expect_count(t.call, 0));
    // The choice about the weekday comes from the named arguments, which is why the rows of the
    // table let those through. Positional arguments are refused just before.
    bool include_weekday = TRY(rfc5322_include_weekday(t.call.named()));
    return Value::string(format_rfc5322(t.reading, include_weekday));
}

// ---- Zones ----

Result<Value> timezone(TimeCall& t) {
    return time_zone_object(t.zone_name);
}
Result<Value> as_utc(TimeCall& t) {
    // The instant stays the same; only the zone it is shown in becomes UTC.
    return time_object(t.epoch);
}
Result<Value> as_local(TimeCall& t) {
    // The system's zone is asked for on each call, and the instant is kept.
    return time_object_with_zone(system_zone_name(), t.epoch);
}

Result<Value> with_timezone(TimeCall& t) {
    TRY(expect_count(t.call, 1));
    // Keeps the instant and changes the reading: 12:00 UTC moved to "+02:00" reads 14:00.
    // reinterpret_timezone does the reverse.
    return time_object_with_zone(TRY(zone_arg(t.runtime(), t.arguments()[0])), t.epoch);
}

Result<Value> reinterpret_timezone(TimeCall& t) {
    TRY(expect_count(t.call, 1));
    Zone zone = TRY(Zone::parse(TRY(zone_arg(t.runtime(), t.arguments()[0]))));
    // Keeps the wall reading and changes the instant: 12:00 UTC taken as 12:00 at "+02:00" is 7200
    // seconds earlier. The reading is copied because the shared one is const.
    WallParts parts = t.parts();
    // floor rather than truncation keeps the fraction in 0 to 1 before 1970 as well: for -0.25 it
    // is -0.25 - (-1) = 0.75, counted forward from the whole second.
    parts.fraction = t.epoch - std::floor(t.epoch);
    return time_object_in(zone, TRY(same_wall_epoch(parts, zone)));
}

// ---- Comparisons ----

Result<double> other_epoch(TimeCall& t) {
    // Shared by the comparisons, which look at instants alone: 12:00 at "+02:00" equals 10:00 UTC
    // whatever the stored zone names are.
    TRY(expect_count(t.call, 1));
    return time_epoch(t.arguments()[0]);
}

Result<Value> compare(TimeCall& t) {
    double other = TRY(other_epoch(t));
    // -1 when the receiver is earlier than the argument, 1 when it is later, 0 for the same
    // instant.
    return number(t.epoch < other ? -1 : t.epoch > other ? 1 : 0);
}
Result<Value> is_before(TimeCall& t) {
    return Value::boolean(t.epoch < TRY(other_epoch(t)));
}
Result<Value> is_after(TimeCall& t) {
    return Value::boolean(t.epoch > TRY(other_epoch(t)));
}
Result<Value> elapsed_seconds_until(TimeCall& t) {
    // Positive when the argument is later: from epoch 100 to 160 it is 60. Fractions are kept.
    return number(TRY(other_epoch(t)) - t.epoch);
}

// ---- Arithmetic ----

template <int sign>
Result<Value> by_duration(TimeCall& t) {
    // One body serves add and subtract; sign is 1 or -1 and is fixed in the table.
    return add_duration(t.call, t.zone, t.epoch, sign);
}

// scale is the signed number of seconds in one unit, so subtract_hours is -3600 and add_minutes is
// 60.
template <int scale>
Result<Value> elapsed(TimeCall& t) {
    return add_elapsed(t.call, t.zone, t.epoch, scale);
}

// Each row sets one factor and leaves the others 0; a week is 7 days. Days go on as calendar days,
// not as 86400 seconds, which matters where a clock change makes a day 23 or 25 hours long.
template <int years, int months, int days>
Result<Value> calendar(TimeCall& t) {
    return calendar_add(t.call, t.zone, t.epoch, CalendarFactors{years, months, days});
}

Result<Value> unsupported(TimeCall& t) {
    return TevoCoreError::runtime(fmt::format("unsupported Time method '{}'", t.call.name));
}

// Named arguments reach every method; to_rfc5322 reads them.
constexpr MethodRow method(std::string_view name, NativeEntry entry) {
    return {name, entry, kPassed};
}

} // namespace

// The string is the name scripts call, and it may differ from the function's: "julian_day" runs
// julian, and to_iso8601 and to_rfc3339 share one function. The template arguments carry sign and
// unit, so an added row must get both right.
constexpr MethodRow kTimeMethods[] = {
    method("epoch", time_entry<epoch>),
    method("year", time_entry<year>),
    method("mon", time_entry<mon>),
    method("day_of_month", time_entry<day_of_month>),
    method("hour", time_entry<hour>),
    method("min", time_entry<min>),
    method("sec", time_entry<sec>),
    method("month", time_entry<month>),
    method("day", time_entry<day>),
    method("yy", time_entry<yy>),
    method("day_of_week", time_entry<day_of_week>),
    method("day_of_year", time_entry<day_of_year>),
    method("week", time_entry<week>),
    method("week_year", time_entry<week_year>),
    method("julian_day", time_entry<julian>),
    method("is_leap_year", time_entry<leap_year>),
    method("month_last_day", time_entry<month_last_day>),
    method("tzoffset", time_entry<tzoffset>),
    method("date", time_entry<date_text>),
    method("time", time_entry<time_text>),
    method("hms", time_entry<hms>),
    method("ymd", time_entry<ymd>),
    method("mdy", time_entry<mdy>),
    method("dmy", time_entry<dmy>),
    method("cdate", time_entry<cdate>),
    method("datetime", time_entry<datetime>),
    method("to_String", time_entry<datetime>),
    method("strftime", time_entry<strftime>),
    method("format", time_entry<format>),
    method("to_iso8601", time_entry<rfc3339>),
    method("to_rfc3339", time_entry<rfc3339>),
    method("to_rfc5322", time_entry<rfc5322>),
    method("timezone", time_entry<timezone>),
    method("as_utc", time_entry<as_utc>),
    method("as_local", time_entry<as_local>),
    method("with_timezone", time_entry<with_timezone>),
    method("reinterpret_timezone", time_entry<reinterpret_timezone>),
    method("compare", time_entry<compare>),
    method("is_before", time_entry<is_before>),
    method("is_after", time_entry<is_after>),
    method("elapsed_seconds_until", time_entry<elapsed_seconds_until>),
    method("add", time_entry<by_duration<1>>),
    method("subtract", time_entry<by_duration<-1>>),
    method("add_seconds", time_entry<elapsed<1>>),
    method("add_minutes", time_entry<elapsed<60>>),
    method("add_hours", time_entry<elapsed<3600>>),
    method("subtract_seconds", time_entry<elapsed<-1>>),
    method("subtract_minutes", time_entry<elapsed<-60>>),
    method("subtract_hours", time_entry<elapsed<-3600>>),
    method("add_days", time_entry<calendar<0, 0, 1>>),
    method("add_weeks", time_entry<calendar<0, 0, 7>>),
    method("add_months", time_entry<calendar<0, 1, 0>>),
    method("add_years", time_entry<calendar<1, 0, 0>>),
    method("subtract_days", time_entry<calendar<0, 0, -1>>),
    method("subtract_weeks", time_entry<calendar<0, 0, -7>>),
    method("subtract_months", time_entry<calendar<0, -1, 0>>),
    method("subtract_years", time_entry<calendar<-1, 0, 0>>),
};
Result<Value> unsupported_time_method(NativeCall& call) {
    // Goes through time_entry like the real methods, so a receiver with a bad zone reports that
    // first, before the unknown name.
    return time_entry<unsupported>(call);
}

} // namespace tevo::stdlib::time
