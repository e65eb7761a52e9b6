/*
 * Registers the commands through which the page records answers and runs, reads them back and
 * exports them. Handlers that take arguments check them first and reply with an error at once if
 * that fails. The rest of the work is posted to the practice worker as a function that receives
 * the PracticeService, turns its result into JSON and replies. Handlers keep a reference to the
 * worker, so it must outlive the registered commands, while posted functions own copies of what
 * they need because the handler's locals may be gone when they run.
 */
#include "practice/practice_commands.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "practice/local_time.hpp"
#include "practice/practice_arguments.hpp"

namespace keyvane::practice {
namespace {

using nlohmann::json;

// These strings are part of what the page receives, so renaming one changes the protocol. The
// switch has no default, which lets a compiler warn when a new kind is not handled; the return
// after it covers values outside the enumeration.
std::string_view kind_name(Problem::Kind kind) {
  switch (kind) {
    case Problem::Kind::kDamaged:
      return "damaged";
    case Problem::Kind::kUnwritable:
      return "unwritable";
    case Problem::Kind::kNewer:
      return "newer";
    case Problem::Kind::kNotRecorded:
      return "notRecorded";
  }
  return "unwritable";
}

// An empty optional becomes an explicit null, so the key is still there for the page to read.
template <typename T>
json or_null(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

// The answer has the same two keys in all cases; "problem" is null when there is nothing to
// report.
json status_json(const PracticeStatus& status) {
  json problem = nullptr;
  if (status.problem) {
    problem = {{"kind", kind_name(status.problem->kind)}, {"message", status.problem->message}};
  }
  return {{"recording", status.recording}, {"problem", problem}};
}

json row_json(const ChordSummary& chord) {
  return {{"root", chord.root},
          {"quality", chord.quality},
          {"inversion", chord.inversion},
          {"voicing", chord.voicing},
          {"answers", chord.answers},
          {"correct", chord.correct},
          {"medianMs", or_null(chord.median_ms)},
          {"p90Ms", or_null(chord.p90_ms)}};
}

json row_json(const DaySummary& day) {
  return {{"day", day.day},
          {"answers", day.answers},
          {"correct", day.correct},
          {"medianMs", or_null(day.median_ms)}};
}

// The slowest chord is nested as one object or null, unlike the arguments of record_run, where its
// root and quality arrive as two separate members.
json row_json(const RecordedRun& recorded) {
  const FormRun& run = recorded.run;
  json slowest = nullptr;
  if (run.slowest) {
    slowest = {{"root", run.slowest->root}, {"quality", run.slowest->quality}};
  }
  return {{"id", recorded.id},
          {"form", run.form},
          {"key", run.key},
          {"startedAt", recorded.started_at_ms},
          {"chordCount", run.chord_count},
          {"correctCount", run.correct_count},
          {"meanOffsetMs", or_null(run.mean_offset_ms)},
          {"slowest", slowest},
          {"durationMs", run.duration_ms}};
}

// Picks the row_json overload by the row type, so listing a new kind of row needs only another
// overload.
template <typename Row>
bridge::CommandResult rows_json(const std::expected<std::vector<Row>, std::string>& rows) {
  if (!rows) {
    return std::unexpected(rows.error());
  }
  // Starting from an explicit array matters for an empty result: a default json value would reach
  // the page as null instead of [].
  json answer = json::array();
  for (const Row& row : *rows) {
    answer.push_back(row_json(row));
  }
  return answer;
}

// practice_summary and practice_days: {days}, then the rows that `read` finds.
template <typename Read>
bridge::Command window_command(std::string_view name, PracticeWorker& practice, Read read) {
  // `name` is captured as a view, so it has to refer to text that lives as long as the command, as
  // the string literals passed below do. `read` is copied into each posted function, so the
  // handler can be called again and again.
  return [name, &practice, read](const json& args, bridge::Reply reply) {
    auto days = days_argument(args, name);
    if (!days) {
      reply(std::unexpected(days.error()));
      return;
    }
    practice.post([days = *days, read, reply](PracticeService& service) {
      reply(rows_json(read(service, days)));
    });
  };
}

}  // namespace

std::expected<void, std::string> add_practice_commands(bridge::CommandRegistry& registry,
                                                       PracticeWorker& practice,
                                                       PracticeCommandSettings settings) {
  std::array commands{
      bridge::NamedCommand{
          "record_answer",
          [&practice, now_ms = settings.now_ms](const json& args, bridge::Reply reply) {
            auto answer = answer_argument(args);
            if (!answer) {
              reply(std::unexpected(answer.error()));
              return;
            }
            // The moment of the answer is when it reached the host.
            const std::int64_t now = now_ms();
            // The clock is read once, and the offset is worked out for that same moment, so the
            // pair stays consistent across a daylight saving change. Both are fixed before
            // posting, so time spent waiting for the worker does not shift the answer's time.
            RecordedAnswer recorded{std::move(*answer), now, utc_offset_minutes(now)};
            practice.post([recorded = std::move(recorded), reply](PracticeService& service) {
              reply(status_json(service.record(recorded)));
            });
          }},
      bridge::NamedCommand{"record_run",
                           [&practice](const json& args, bridge::Reply reply) {
                             auto run = run_argument(args);
                             if (!run) {
                               reply(std::unexpected(run.error()));
                               return;
                             }
                             // Only the run itself is handed over; unlike record_answer, this
                             // handler attaches no time.
                             practice.post(
                                 [run = std::move(*run), reply](PracticeService& service) {
                                   reply(status_json(service.record_run(run)));
                                 });
                           }},
      bridge::NamedCommand{"list_runs",
                           [&practice](const json& args, bridge::Reply reply) {
                             auto query = runs_query_argument(args);
                             if (!query) {
                               reply(std::unexpected(query.error()));
                               return;
                             }
                             // The query is moved into the function, since the local `query` ends
                             // with the handler.
                             practice.post(
                                 [query = std::move(*query), reply](PracticeService& service) {
                                   reply(rows_json(service.runs(query)));
                                 });
                           }},
      bridge::NamedCommand{"practice_status",
                           [&practice](const json&, bridge::Reply reply) {
                             // The status also goes through the worker, so the service is reached
                             // only from posted functions, here as in the other commands.
                             practice.post([reply](PracticeService& service) {
                               reply(status_json(service.take_status()));
                             });
                           }},
      bridge::NamedCommand{"practice_summary",
                           window_command("practice_summary", practice,
                                          [](PracticeService& service, std::int64_t days) {
                                            return service.summary(days);
                                          })},
      bridge::NamedCommand{"practice_days",
                           window_command("practice_days", practice,
                                          [](PracticeService& service, std::int64_t days) {
                                            return service.days(days);
                                          })},
      bridge::NamedCommand{"export_practice",
                           [&practice, documents_folder = settings.documents_folder](
                               const json&, bridge::Reply reply) {
                             // The folder is looked up on each export, so a changed location is
                             // picked up, and in the handler itself, before the work is posted.
                             std::filesystem::path folder = documents_folder();
                             practice.post(
                                 [folder = std::move(folder), reply](PracticeService& service) {
                                   auto written = service.write_export(folder);
                                   // A successful export replies with the path of the written
                                   // file. The explicit CommandResult gives the conditional a type
                                   // that the std::unexpected branch can convert to.
                                   reply(written ? bridge::CommandResult(written->string())
                                                 : std::unexpected(std::move(written.error())));
                                 });
                           }},
  };
  // The result of add_all goes straight back to the caller, which has to check it to learn whether
  // registration failed.
  return registry.add_all(commands);
}

}  // namespace keyvane::practice
