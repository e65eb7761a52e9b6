// Texts of the player's own progressions: the selector's group, the editor and its
// errors, in the four interface languages. {name}, {token}, {chord}, {bar} and {max} are filled
// in when an error is shown.

const table = (texts) => Object.freeze(texts);

export const MY_PROGRESSION_TEXTS = Object.freeze({
  en: table({
    myProgressions: 'My progressions',
    myProgAdd: 'Add…',
    myProgEdit: 'Edit',
    myProgNameLabel: 'Name',
    myProgChordsLabel: 'Chords',
    myProgHint:
      'Roman numerals, each followed by its quality; | between bars, at most two chords to a bar',
    myProgSave: 'Save',
    myProgCancel: 'Cancel',
    myProgDelete: 'Delete',
    myProgDamaged: 'Saved progressions could not be read; they were set aside.',
    myProgErrNoName: 'Give the progression a name',
    myProgErrNameTooLong: 'Name too long: at most {max} characters',
    myProgErrNameTaken: 'A progression named "{name}" already exists',
    myProgErrNoChords: 'Write at least one chord, e.g. iimin7 V7 IMaj7',
    myProgErrTooManyChords: 'Too many chords: at most {max}',
    myProgErrUnknownNumeral: 'Unknown numeral "{token}" at chord {chord}',
    myProgErrMissingQuality: 'Missing quality after "{token}" at chord {chord}',
    myProgErrUnknownQuality: 'Unknown quality "{token}" at chord {chord}',
    myProgErrStorage: 'Could not save: the page’s storage is unavailable',
    myProgErrEmptyBar: 'Bar {bar} is empty',
    myProgErrBarTooFull: 'Bar {bar} holds more than {max} chords',
  }),
  ko: table({
    myProgressions: '내 진행',
    myProgAdd: '추가…',
    myProgEdit: '편집',
    myProgNameLabel: '이름',
    myProgChordsLabel: '코드',
    myProgHint:
      '로마 숫자 뒤에 코드 종류를 붙여 쓰세요. 마디 사이에는 |, 한 마디에 코드는 두 개까지',
    myProgSave: '저장',
    myProgCancel: '취소',
    myProgDelete: '삭제',
    myProgDamaged: '저장된 진행을 읽을 수 없어 따로 보관했습니다.',
    myProgErrNoName: '진행 이름을 입력하세요',
    myProgErrNameTooLong: '이름이 너무 깁니다 (최대 {max}자)',
    myProgErrNameTaken: '"{name}" 이름의 진행이 이미 있습니다',
    myProgErrNoChords: '코드를 하나 이상 쓰세요 (예: iimin7 V7 IMaj7)',
    myProgErrTooManyChords: '코드가 너무 많습니다 (최대 {max}개)',
    myProgErrUnknownNumeral: '{chord}번째 코드의 "{token}"은(는) 알 수 없는 로마 숫자입니다',
    myProgErrMissingQuality: '{chord}번째 코드 "{token}" 뒤에 코드 종류가 없습니다',
    myProgErrUnknownQuality: '{chord}번째 코드의 "{token}"은(는) 알 수 없는 코드 종류입니다',
    myProgErrStorage: '저장할 수 없습니다: 저장소를 사용할 수 없습니다',
    myProgErrEmptyBar: '{bar}번째 마디가 비어 있습니다',
    myProgErrBarTooFull: '{bar}번째 마디에 코드가 {max}개보다 많습니다',
  }),
  ja: table({
    myProgressions: 'マイ進行',
    myProgAdd: '追加…',
    myProgEdit: '編集',
    myProgNameLabel: '名前',
    myProgChordsLabel: 'コード',
    myProgHint: 'ローマ数字の後にコード種類を続けて書きます。小節の区切りは |、1小節に2コードまで',
    myProgSave: '保存',
    myProgCancel: 'キャンセル',
    myProgDelete: '削除',
    myProgDamaged: '保存された進行を読み込めなかったため、別に保管しました。',
    myProgErrNoName: '進行の名前を入力してください',
    myProgErrNameTooLong: '名前が長すぎます（最大{max}文字）',
    myProgErrNameTaken: '「{name}」という進行はすでにあります',
    myProgErrNoChords: 'コードを1つ以上書いてください（例: iimin7 V7 IMaj7）',
    myProgErrTooManyChords: 'コードが多すぎます（最大{max}個）',
    myProgErrUnknownNumeral: '{chord}番目のコードの「{token}」は不明なローマ数字です',
    myProgErrMissingQuality: '{chord}番目のコード「{token}」の後にコード種類がありません',
    myProgErrUnknownQuality: '{chord}番目のコードの「{token}」は不明なコード種類です',
    myProgErrStorage: '保存できません: ストレージが使用できません',
    myProgErrEmptyBar: '{bar}小節目が空です',
    myProgErrBarTooFull: '{bar}小節目のコードが{max}個を超えています',
  }),
  zh: table({
    myProgressions: '我的和弦进行',
    myProgAdd: '添加…',
    myProgEdit: '编辑',
    myProgNameLabel: '名称',
    myProgChordsLabel: '和弦',
    myProgHint: '罗马数字后紧跟和弦类型；小节之间用 |，每小节最多两个和弦',
    myProgSave: '保存',
    myProgCancel: '取消',
    myProgDelete: '删除',
    myProgDamaged: '无法读取已保存的和弦进行，已另行保存。',
    myProgErrNoName: '请为和弦进行命名',
    myProgErrNameTooLong: '名称过长（最多{max}个字符）',
    myProgErrNameTaken: '已存在名为“{name}”的和弦进行',
    myProgErrNoChords: '请至少写一个和弦（例如 iimin7 V7 IMaj7）',
    myProgErrTooManyChords: '和弦过多（最多{max}个）',
    myProgErrUnknownNumeral: '第{chord}个和弦中的“{token}”不是已知的罗马数字',
    myProgErrMissingQuality: '第{chord}个和弦“{token}”后缺少和弦类型',
    myProgErrUnknownQuality: '第{chord}个和弦中的“{token}”不是已知的和弦类型',
    myProgErrStorage: '无法保存：存储不可用',
    myProgErrEmptyBar: '第{bar}小节是空的',
    myProgErrBarTooFull: '第{bar}小节的和弦超过{max}个',
  }),
});

/** Text key of an error answered by the numeral parser or the editor ('unknownQuality' -> myProgErrUnknownQuality). */
export function errorTextKey(errorKey) {
  return `myProgErr${errorKey[0].toUpperCase()}${errorKey.slice(1)}`;
}

/** `text` with each {field} replaced by that field of `details`. */
export function fillIn(text, details) {
  return text.replace(/\{(\w+)\}/g, (placeholder, field) =>
    Object.hasOwn(details, field) ? String(details[field]) : placeholder,
  );
}
