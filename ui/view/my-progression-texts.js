// Texts of the player's own progressions: the selector's group, the editor and its
// errors, in the four interface languages. {name}, {token}, {chord} and {max} are filled
// in when an error is shown.

const table = (texts) => Object.freeze(texts);

export const MY_PROGRESSION_TEXTS = Object.freeze({
  en: table({
    myProgressions: 'My progressions',
    myProgAdd: 'Add…',
    myProgEdit: 'Edit',
    myProgNameLabel: 'Name',
    myProgChordsLabel: 'Chords',
    myProgHint: 'Roman numerals, each followed by its quality',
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
  }),
  ko: table({
    myProgressions: '내 진행',
    myProgAdd: '추가…',
    myProgEdit: '편집',
    myProgNameLabel: '이름',
    myProgChordsLabel: '코드',
    myProgHint: '로마 숫자 뒤에 코드 종류를 붙여 쓰세요',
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
  }),
  ja: table({
    myProgressions: 'マイ進行',
    myProgAdd: '追加…',
    myProgEdit: '編集',
    myProgNameLabel: '名前',
    myProgChordsLabel: 'コード',
    myProgHint: 'ローマ数字の後にコード種類を続けて書きます',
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
  }),
  zh: table({
    myProgressions: '我的和弦进行',
    myProgAdd: '添加…',
    myProgEdit: '编辑',
    myProgNameLabel: '名称',
    myProgChordsLabel: '和弦',
    myProgHint: '罗马数字后紧跟和弦类型',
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
