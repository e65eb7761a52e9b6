#include "practice/practice_service.hpp"

#include <system_error>

#include "bridge/error_texts.hpp"
#include "practice/csv_export.hpp"
#include "practice/local_time.hpp"
#include "practice/practice_arguments.hpp"

namespace keyvane::practice {
namespace {

namespace texts = bridge::texts;
using nlohmann::json;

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

template <typename T>
json or_null(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

}  // namespace

PracticeService::PracticeService(PracticeSettings settings) : settings_(std::move(settings)) {
  worker_.post([this] { open_record(); });
}

void PracticeService::open_record() {
  PracticeStore::Opened opened = PracticeStore::open(settings_.record_file, settings_.now_ms());
  store_ = std::move(opened.store);
  // A newer program's record stays so for this run; anything else may mend (a disk freed, a
  // folder or file made writable), so the next answer tries again.
  may_open_later_ = !store_ && !(opened.problem && opened.problem->kind == Problem::Kind::kNewer);
  // Trying again and failing the same way is not news.
  if (opened.problem && opened.problem->message != last_open_problem_) {
    last_open_problem_ = opened.problem->message;
    pending_problem_ = std::move(opened.problem);
  }
  if (store_) {
    last_open_problem_.clear();
  }
}

void PracticeService::start_over() {
  store_.reset();  // closes the file before it moves
  auto moved = move_aside(settings_.record_file, settings_.now_ms());
  if (!moved) {
    pending_problem_ =
        Problem{Problem::Kind::kUnwritable,
                texts::practice_record_unwritable(settings_.record_file.string(), moved.error())};
    return;
  }
  open_record();
  if (store_) {
    pending_problem_ =
        Problem{Problem::Kind::kDamaged, texts::practice_record_damaged(moved->string())};
  }
}

json PracticeService::take_status() {
  json problem = nullptr;
  if (pending_problem_) {
    problem = {{"kind", kind_name(pending_problem_->kind)}, {"message", pending_problem_->message}};
    pending_problem_.reset();
  }
  return {{"recording", store_.has_value() && !last_write_failed_}, {"problem", problem}};
}

json PracticeService::record(const RecordedAnswer& answer) {
  if (!store_ && may_open_later_) {
    open_record();
  }
  if (!store_) {
    return take_status();
  }
  auto written = store_->record(answer);
  if (!written && written.error().is_damage()) {
    start_over();
    if (store_) {
      written = store_->record(answer);
    }
  }
  if (written) {
    last_write_failed_ = false;
  } else if (!last_write_failed_ && store_) {
    // Said once for a run of failures (a full disk fails every write), not at every answer.
    last_write_failed_ = true;
    pending_problem_ =
        Problem{Problem::Kind::kNotRecorded, texts::answer_not_recorded(written.error().text)};
  }
  return take_status();
}

std::int64_t PracticeService::first_day_of(std::int64_t days) const {
  const std::int64_t now = settings_.now_ms();
  return local_day_number(now, utc_offset_minutes(now)) - (days - 1);
}

template <typename Read, typename ToJson>
bridge::CommandResult PracticeService::read_rows(Read read, ToJson to_json) {
  if (!store_) {
    return std::unexpected(std::string(texts::kPracticeRecordUnavailable));
  }
  auto rows = read(*store_);
  if (!rows) {
    if (rows.error().is_damage()) {
      start_over();
    }
    return std::unexpected(texts::practice_record_unreadable(rows.error().text));
  }
  json answer = json::array();
  for (const auto& row : *rows) {
    answer.push_back(to_json(row));
  }
  return answer;
}

bridge::CommandResult PracticeService::summary(std::int64_t first_day) {
  return read_rows([first_day](PracticeStore& store) { return store.summary(first_day); },
                   [](const ChordSummary& chord) -> json {
                     return {{"root", chord.root},
                             {"quality", chord.quality},
                             {"inversion", chord.inversion},
                             {"answers", chord.answers},
                             {"correct", chord.correct},
                             {"medianMs", or_null(chord.median_ms)},
                             {"p90Ms", or_null(chord.p90_ms)}};
                   });
}

bridge::CommandResult PracticeService::days(std::int64_t first_day) {
  return read_rows([first_day](PracticeStore& store) { return store.days(first_day); },
                   [](const DaySummary& day) -> json {
                     return {{"day", day.day},
                             {"answers", day.answers},
                             {"correct", day.correct},
                             {"medianMs", or_null(day.median_ms)}};
                   });
}

bridge::CommandResult PracticeService::write_export(const std::filesystem::path& folder,
                                                    std::int64_t now_ms) {
  if (!store_) {
    return std::unexpected(std::string(texts::kPracticeRecordUnavailable));
  }
  const std::string name = export_file_name(now_ms);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    return std::unexpected(texts::export_failed((folder / name).string(), error.message()));
  }
  auto file = NewFile::create(folder, name);
  if (!file) {
    return std::unexpected(texts::export_failed((folder / name).string(), file.error()));
  }
  bool written = file->write(csv_header());
  auto read = store_->each_answer([&](const RecordedAnswer& answer) {
    written = written && file->write(csv_row(answer));
    return written;
  });
  if (!read) {
    return std::unexpected(texts::export_failed(file->path().string(), read.error().text));
  }
  auto finished = written ? file->finish() : std::unexpected(std::string("write error"));
  if (!finished) {
    return std::unexpected(texts::export_failed(file->path().string(), finished.error()));
  }
  if (settings_.exported) {
    settings_.exported(file->path());
  }
  return file->path().string();
}

std::expected<void, std::string> PracticeService::add_commands(bridge::CommandRegistry& registry) {
  if (auto added =
          registry.add("record_answer",
                       [this](const json& args, bridge::Reply reply) {
                         auto answer = answer_argument(args);
                         if (!answer) {
                           reply(std::unexpected(answer.error()));
                           return;
                         }
                         // The moment of the answer is when it reached the host.
                         const std::int64_t now = settings_.now_ms();
                         RecordedAnswer recorded{std::move(*answer), now, utc_offset_minutes(now)};
                         worker_.post([this, recorded = std::move(recorded), reply] {
                           reply(record(recorded));
                         });
                       });
      !added) {
    return added;
  }
  if (auto added = registry.add("practice_status",
                                [this](const json&, bridge::Reply reply) {
                                  worker_.post([this, reply] { reply(take_status()); });
                                });
      !added) {
    return added;
  }
  if (auto added = registry.add("practice_summary",
                                [this](const json& args, bridge::Reply reply) {
                                  auto days = days_argument(args, "practice_summary");
                                  if (!days) {
                                    reply(std::unexpected(days.error()));
                                    return;
                                  }
                                  worker_.post([this, days = *days, reply] {
                                    reply(summary(first_day_of(days)));
                                  });
                                });
      !added) {
    return added;
  }
  if (auto added = registry.add("practice_days",
                                [this](const json& args, bridge::Reply reply) {
                                  auto days = days_argument(args, "practice_days");
                                  if (!days) {
                                    reply(std::unexpected(days.error()));
                                    return;
                                  }
                                  worker_.post([this, days = *days, reply] {
                                    reply(this->days(first_day_of(days)));
                                  });
                                });
      !added) {
    return added;
  }
  return registry.add("export_practice", [this](const json&, bridge::Reply reply) {
    const std::filesystem::path folder = settings_.documents_folder();
    worker_.post([this, folder, reply] { reply(write_export(folder, settings_.now_ms())); });
  });
}

}  // namespace keyvane::practice
