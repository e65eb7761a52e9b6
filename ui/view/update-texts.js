// Texts of the update dialog beyond its fixed English ones, in the four interface languages:
// why a download or installation failed (the reason itself as the host wrote it), and where a
// package-managed installation gets the new version.

const table = (texts) => Object.freeze(texts);

export const UPDATE_DIALOG_TEXTS = Object.freeze({
  en: table({
    updateFailedReason: 'The update failed: {reason}',
    updateWithPackageManager: 'Update Keyvane with your package manager',
  }),
  ko: table({
    updateFailedReason: '업데이트하지 못했습니다: {reason}',
    updateWithPackageManager: '패키지 관리자로 Keyvane을 업데이트하세요',
  }),
  ja: table({
    updateFailedReason: '更新できませんでした：{reason}',
    updateWithPackageManager: 'パッケージマネージャーで Keyvane を更新してください',
  }),
  zh: table({
    updateFailedReason: '更新失败：{reason}',
    updateWithPackageManager: '请通过软件包管理器更新 Keyvane',
  }),
});
